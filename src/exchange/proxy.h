// The proxy the HTTPS client uses, read from the environment once per client.
#pragma once

#include <string>

namespace brenvik {

struct ProxyConfig {
  std::string url;  // without credentials; empty means a direct connection
  std::string user;
  std::string password;
  std::string noProxy;  // hosts reached directly, comma separated
  std::string error;    // set when the proxy variable cannot be used; every request fails with it
};

// HTTPS_PROXY, or https_proxy when the former is unset or empty; NO_PROXY, else no_proxy.
// The credentials are split off the address so that they travel only to the proxy and never
// into an error text.
ProxyConfig proxyFromEnvironment();

}  // namespace brenvik
