// The proxy the HTTPS client uses, read from the environment once per client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct ProxyConfig {
  struct HostPort {
    std::string host;  // lower case, without brackets or a leading dot
    int port = 0;
  };

  std::string url;  // without credentials; empty means a direct connection
  std::string user;
  std::string password;
  std::string noProxy;  // NO_PROXY's entries without a port, comma separated, for libcurl
  std::vector<HostPort> noProxyWithPort;  // NO_PROXY's entries with a port: matched here
  bool noProxyForAll = false;             // NO_PROXY holds "*": no host uses the proxy
  std::string error;  // set when the proxy variable cannot be used; every request fails with it
};

// HTTPS_PROXY, or https_proxy when the former is unset or empty; NO_PROXY, else no_proxy.
// The credentials are split off the address so that they travel only to the proxy and never
// into an error text. Proxy addresses may be http://, https://, socks5:// or socks5h://
// (http:// when the scheme is left out); one without a port means its scheme's port: 80, 443,
// 1080 and 1080. NO_PROXY lists hosts separated by commas, blanks around each allowed; "*"
// among them means every host, and "*.example.com" means what ".example.com" does: the domain
// and every host in it.
ProxyConfig proxyFromEnvironment();

// Whether NO_PROXY holds "*", or an entry with a port that names the host of `url` (itself or a
// domain it lies in) on the port that `url` connects to. Entries without a port are left to
// libcurl.
bool reachedDirectly(const ProxyConfig& config, std::string_view url);

}  // namespace brenvik
