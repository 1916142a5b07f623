#include "test_certificates.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace brenvik::testing {
namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("test certificates: failed: " + command);
  }
}

TestCertificates generate() {
  namespace fs = std::filesystem;
  TestCertificates c;
  c.dir = (fs::temp_directory_path() / ("brenvik-test-ca-" + std::to_string(::getpid()))).string();
  fs::create_directories(c.dir);
  c.caFile = c.dir + "/ca.pem";
  c.serverCert = c.dir + "/server.pem";
  c.serverKey = c.dir + "/server.key";
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  run("openssl req -x509" + key + " -keyout " + c.dir + "/ca.key -out " + c.caFile +
      " -days 2 -subj '/CN=brenvik test CA' -addext basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign,cRLSign");
  run("openssl req" + key + " -keyout " + c.serverKey + " -out " + c.dir +
      "/server.csr -subj /CN=localhost");
  std::ofstream(c.dir + "/server.ext")
      << "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n";
  run("openssl x509 -req -in " + c.dir + "/server.csr -CA " + c.caFile + " -CAkey " + c.dir +
      "/ca.key -CAcreateserial -days 2 -out " + c.serverCert + " -extfile " + c.dir +
      "/server.ext");
  return c;
}

}  // namespace

const TestCertificates& testCertificates() {
  static const TestCertificates certificates = generate();
  return certificates;
}

}  // namespace brenvik::testing
