// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost,
// generated with the openssl tool the first time a test asks for them. No key is ever committed.
#pragma once

#include <string>

namespace brenvik::testing {

struct TestCertificates {
  std::string dir;
  std::string caFile;      // the CA that clients are told to trust
  std::string serverCert;  // signed by the CA, for IP 127.0.0.1 and DNS localhost
  std::string serverKey;
};

const TestCertificates& testCertificates();

}  // namespace brenvik::testing
