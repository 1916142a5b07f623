// A throw-away certificate authority and a server certificate for 127.0.0.1, localhost and
// www.localhost, generated with the openssl tool the first time a test asks for them. No key is
// ever committed.
#pragma once

#include <string>

namespace brenvik::testing {

struct TestCertificates {
  std::string dir;
  std::string caFile;      // the CA that clients are told to trust
  std::string serverCert;  // signed by the CA, for 127.0.0.1, localhost and www.localhost
  std::string serverKey;
};

const TestCertificates& testCertificates();

struct CertificateAndKey {
  std::string cert;
  std::string key;
};

// Server certificates that a client trusting only the test CA must refuse, each for a reason
// of its own. Generated beside the test CA, on first use.
struct RefusedCertificates {
  CertificateAndKey unknownCA;  // for 127.0.0.1, signed by a second CA that nobody trusts
  CertificateAndKey wrongHost;  // signed by the test CA, for the name wrong-host.invalid only
  CertificateAndKey expired;    // signed by the test CA, for 127.0.0.1, valid only in 2020
};

const RefusedCertificates& refusedCertificates();

}  // namespace brenvik::testing
