// Which roots verify the exchange: SSL_CERT_FILE and SSL_CERT_DIR where they are set, the
// system's hashed directory, and the system's bundle where that directory has no hashed links
// (as in many container images). Each case makes its own system folders in a temporary folder
// and sends a real request to the fake exchange over HTTPS, whose certificate only the tests'
// CA vouches for.
#include "exchange/trust_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange/candles.h"
#include "fake_exchange.h"
#include "scoped_environment.h"
#include "test_certificates.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using testing::FakeExchange;

constexpr const char* kVariables[] = {"SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
                                      "NO_PROXY",      "no_proxy",     "ALL_PROXY",   "all_proxy"};
constexpr const char* kUntrusted =
    "SSL certificate problem: unable to get local issuer certificate";

// The folders a case can point at: `trusted` and `untrusted` are PEM files of the tests' CA and
// of a certificate that vouches for nothing here; `hashed` holds the tests' CA under its hash,
// `hashedUntrusted` the other certificate; `bundleOnly` holds the tests' CA as a bundle file
// and no hashed link; `empty` holds nothing.
struct Folders {
  fs::path root, trusted, untrusted, hashed, hashedUntrusted, bundleOnly, empty;
  fs::path notPem, notPemLink;  // a file that holds no certificate, and a link to it
};

void copyInto(const fs::path& file, const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  fs::copy_file(file, dir / name, fs::copy_options::overwrite_existing);
}

Folders makeFolders() {
  Folders f;
  f.root = fs::temp_directory_path() / ("brenvik-trust-test-" + std::to_string(::getpid()));
  fs::remove_all(f.root);
  fs::create_directories(f.root);
  f.trusted = testing::testCertificates().caFile;
  f.untrusted = testing::refusedCertificates().unknownCA.cert;
  f.hashed = f.root / "hashed";
  f.hashedUntrusted = f.root / "hashed-untrusted";
  f.bundleOnly = f.root / "bundle-only";
  f.empty = f.root / "empty";
  copyInto(f.trusted, f.hashed, "ca.pem");
  copyInto(f.untrusted, f.hashedUntrusted, "other.pem");
  copyInto(f.trusted, f.bundleOnly, "ca-certificates.crt");
  fs::create_directories(f.empty);
  f.notPem = f.root / "not-pem.crt";
  f.notPemLink = f.root / "not-pem-link.crt";
  std::ofstream(f.notPem) << "no certificate here\n";
  fs::create_symlink(f.notPem, f.notPemLink);
  for (const fs::path& dir : {f.hashed, f.hashedUntrusted}) {
    const std::string command = "openssl rehash " + dir.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  return f;
}

TEST(TrustStoreTest, TheEnvironmentAndTheSystemsFoldersChooseTheRoots) {
  const Folders f = makeFolders();
  EXPECT_TRUE(hasHashedLinks(f.hashed.string()));
  EXPECT_FALSE(hasHashedLinks(f.bundleOnly.string()));
  EXPECT_FALSE(hasHashedLinks((f.root / "missing").string()));

  struct Case {
    const char* name;
    std::string certFile;  // SSL_CERT_FILE; empty: unset
    std::string certDir;   // SSL_CERT_DIR; empty: unset
    fs::path systemDir;
    fs::path systemBundle;
    std::string extraCA;
    std::string error;  // after "GET <address>: "; empty: success
  };
  const fs::path noBundle = f.empty / "ca-certificates.crt";
  const Case kCases[] = {
      {"the system's hashed directory", "", "", f.hashed, noBundle, "", ""},
      {"the system's bundle, where its directory has no hashed links", "", "", f.bundleOnly,
       f.bundleOnly / "ca-certificates.crt", "", ""},
      {"neither hashed links nor a bundle", "", "", f.empty, noBundle, "", kUntrusted},
      {"SSL_CERT_FILE", f.trusted, "", f.empty, noBundle, "", ""},
      {"SSL_CERT_DIR", "", f.hashed, f.empty, noBundle, "", ""},
      {"SSL_CERT_DIR with several directories", "", f.empty.string() + ":" + f.hashed.string(),
       f.empty, noBundle, "", ""},
      {"SSL_CERT_FILE beside the system's hashed directory", f.untrusted, "", f.hashed, noBundle,
       "", ""},
      {"SSL_CERT_DIR beside the system's bundle", "", f.hashedUntrusted, f.hashed,
       f.bundleOnly / "ca-certificates.crt", "", ""},
      {"SSL_CERT_FILE in place of the system's bundle", f.untrusted, "", f.bundleOnly,
       f.bundleOnly / "ca-certificates.crt", "", kUntrusted},
      {"SSL_CERT_DIR in place of the system's directory", "", f.hashedUntrusted, f.hashed, noBundle,
       "", kUntrusted},
      // Many images set both to the system's folders; its bundle adds nothing to its hashed
      // links. The bundle here is no PEM at all: read, it would fail every request.
      {"both variables naming the system's folders", f.notPem.string(), f.hashed.string(), f.hashed,
       f.notPem, "", ""},
      {"SSL_CERT_FILE naming the system's bundle through a link", f.notPemLink.string(), "",
       f.hashed, f.notPem, "", ""},
      {"the system's bundle beside another directory", "", f.hashedUntrusted.string(), f.hashed,
       f.notPem, "", "error setting certificate file: " + f.notPem.string()},
      {"SSL_CERT_FILE that cannot be read", (f.root / "missing.pem").string(), "", f.hashed,
       noBundle, "", "error setting certificate file: " + (f.root / "missing.pem").string()},
      {"an extra CA beside SSL_CERT_FILE", f.untrusted, "", f.empty, noBundle, f.trusted, ""},
      {"SSL_CERT_FILE beside an extra CA", f.trusted, "", f.empty, noBundle, f.untrusted, ""},
  };
  FakeExchange fake(FakeExchange::Scheme::Https);
  for (const Case& c : kCases) {
    fake.setHandler(
        [](const testing::SeenRequest&) { return testing::respond(R"({"code":"0","data":[]})"); });
    testing::ScopedEnvironment scoped(kVariables);
    if (!c.certFile.empty()) ::setenv("SSL_CERT_FILE", c.certFile.c_str(), 1);
    if (!c.certDir.empty()) ::setenv("SSL_CERT_DIR", c.certDir.c_str(), 1);
    ExchangeSettings settings = fake.settings();
    settings.extraCAFile = c.extraCA;
    settings.systemCADir = c.systemDir.string();
    settings.systemCABundle = c.systemBundle.string();
    HttpClient client(settings, settings.candleTimeout);
    const CandleFetch got = fetchOKXCandles(client, settings, "BTC-USDT-SWAP", "1m", 300);
    if (c.error.empty()) {
      EXPECT_EQ(got.error, "candles too few: 0") << c.name;  // the request went through
    } else {
      EXPECT_EQ(got.error,
                "GET " + fake.baseURL() +
                    "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1m&limit=300: " + c.error)
          << c.name;
      EXPECT_TRUE(fake.requests().empty()) << c.name;
    }
  }
  // Set to the empty text, a variable counts as unset.
  testing::ScopedEnvironment scoped(kVariables);
  ::setenv("SSL_CERT_FILE", "", 1);
  ::setenv("SSL_CERT_DIR", "", 1);
  ExchangeSettings settings;
  settings.systemCADir = f.bundleOnly.string();
  settings.systemCABundle = (f.bundleOnly / "ca-certificates.crt").string();
  const TrustedRoots roots = trustedRoots(settings);
  EXPECT_EQ(roots.file, settings.systemCABundle);
  EXPECT_EQ(roots.directory, settings.systemCADir);
  fs::remove_all(f.root);
}

}  // namespace
}  // namespace brenvik
