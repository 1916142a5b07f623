// The roots a client trusts to verify the exchange's certificate, and a proxy's: chosen once per
// client from the environment, the way TLS clients built on OpenSSL choose them.
#pragma once

#include <string>

#include "exchange/settings.h"

namespace brenvik {

struct TrustedRoots {
  // A PEM file of roots, or, when two files are to be read, their text together in `pem`.
  std::string file;
  std::string pem;
  std::string directory;  // hashed certificates; several directories separated by colons
};

// SSL_CERT_DIR names the directory, else the system's. SSL_CERT_FILE names a file read beside
// it, else the system's bundle. The system's bundle, named or not, is not read where the
// directory in use is the system's and holds hashed links: it holds the same roots, and the
// directory costs only the roots a chain names, where the whole bundle is parsed at start-up.
// A variable set to the empty text counts as unset. The settings' extra CA file is trusted
// besides.
TrustedRoots trustedRoots(const ExchangeSettings& settings);

// Whether `directory` holds a certificate under its subject's hash ("5ad8a5d6.0"), as
// c_rehash and update-ca-certificates make them.
bool hasHashedLinks(const std::string& directory);

}  // namespace brenvik
