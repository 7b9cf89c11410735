/*
 * Decides whether a Host value means this machine at the server's port. The value is split into
 * name and port, the port is compared first, then the name is tried as an address literal, a
 * loopback name and one of the host's own names. Cheap comparisons come before the resolver, whose
 * answer is the only state kept between calls, under a mutex of its own.
 */
#include "feedwell/core/web/OwnHostNames.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "support/text/StringHelpers.h"

namespace {


// Splits "name[:port]" or "[v6-address][:port]"; false when the text has neither form.
bool SplitHost(std::string_view host, std::string_view& name, unsigned& port) {
  // The brackets are what tells an IPv6 address's colons from the port's: "[::1]:8080" gives "::1"
  // and 8080, while a bare "::1" splits at its first colon, leaves an empty name and is refused.
  std::size_t nameEnd = 0;
  if (!host.empty() && host.front() == '[') {
    nameEnd = host.find(']');
    if (nameEnd == std::string_view::npos) return false;
    name = host.substr(1, nameEnd - 1);
    ++nameEnd;
  } else {
    nameEnd = std::min(host.find(':'), host.size());
    name = host.substr(0, nameEnd);
  }
  const std::string_view rest = host.substr(nameEnd);
  if (name.empty()) return false;
  if (rest.empty()) {
    port = 80;
    return true;
  }
  if (rest.front() != ':' || rest.size() == 1) return false;
  // The number must reach the end of the text, so "80x" fails, as does a value too large for
  // unsigned. The port stays wider than 16 bits on purpose: 65616 must not wrap round to 80.
  const auto parsed = std::from_chars(rest.data() + 1, rest.data() + rest.size(), port);
  return parsed.ec == std::errc() && parsed.ptr == rest.data() + rest.size();
}

bool IsLoopbackName(std::string_view name) {
  constexpr std::string_view kLocalhost = "localhost";
  if (EqualsNoCase(name, kLocalhost)) return true;
  // The byte before the suffix must be a dot with something in front of it: "a.localhost" passes,
  // "notlocalhost" and ".localhost" do not.
  return name.size() > kLocalhost.size() + 1 && name[name.size() - kLocalhost.size() - 1] == '.' &&
         EqualsNoCase(name.substr(name.size() - kLocalhost.size()), kLocalhost);
}

std::string HostName() {
  // The buffer starts zeroed and its last byte is withheld from the call, so the name is
  // terminated even if it was cut short.
  char own[HOST_NAME_MAX + 1] = {};
  return ::gethostname(own, sizeof own - 1) == 0 ? std::string(own) : std::string();
}

// The resolver's canonical name of the host name; empty when it has none.
std::string CanonicalName(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
  // With AI_CANONNAME the first entry carries the name. It is copied here because freeing the list
  // frees it too.
  std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : "";
  ::freeaddrinfo(found);
  return canonical;
}

// The fully qualified name of the host: the host name itself when it holds a domain, else what
// the resolver gives, looked up again when the host name changed or a minute has passed.
std::string FullName(const std::string& host) {
  if (host.find('.') != std::string::npos) return host;
  static std::mutex mutex;
  static std::string cachedHost;
  static std::string cachedName;
  static std::chrono::steady_clock::time_point lookedUp;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    // An empty name is cached like any other, so a host without a canonical name does not cause a
    // lookup on every request.
    if (host == cachedHost && now - lookedUp < std::chrono::minutes(1)) return cachedName;
  }
  // Looked up without the lock, so a slow resolver does not hold up callers the cache can serve.
  // Two threads may look up at once; the later one to finish overwrites the entry.
  const std::string name = CanonicalName(host);
  std::lock_guard<std::mutex> lock(mutex);
  cachedHost = host;
  cachedName = name;
  lookedUp = now;
  return name;
}

bool IsOwnName(std::string_view name) {
  const std::string host = HostName();
  if (host.empty()) return false;
  const std::string_view label = std::string_view(host).substr(0, host.find('.'));
  if (EqualsNoCase(name, host) || EqualsNoCase(name, label) || EqualsNoCase(name, std::string(label) + ".local")) {
    return true;
  }
  const std::string full = FullName(host);
  // A canonical name without a dot adds no domain and is not accepted as a full name.
  return full.find('.') != std::string::npos && EqualsNoCase(name, full);
}

// The address is an in_addr or in6_addr in network byte order, matching the family and size given,
// so the raw bytes can be compared.
bool InterfaceHasAddress(int family, const void* address, std::size_t size) {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) continue;
    const void* own = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
    found = std::memcmp(own, address, size) == 0;
  }
  ::freeifaddrs(interfaces);
  return found;
}

// An address literal that is a loopback address or one of an interface.
bool IsOwnAddress(const std::string& name) {
  in_addr v4{};
  if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127 || InterfaceHasAddress(AF_INET, &v4, sizeof v4);
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6) || InterfaceHasAddress(AF_INET6, &v6, sizeof v6);
  }
  return false;
}

}  // namespace

bool NamesThisMachine(std::string_view host, unsigned short port) {
  std::string_view name;
  unsigned hostPort = 0;
  if (!SplitHost(host, name, hostPort) || hostPort != port) return false;
  if (IsOwnAddress(std::string(name))) return true;
  // A name may end with the root's dot ("box.example.com."), an address may not.
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  return IsLoopbackName(name) || IsOwnName(name);
}
