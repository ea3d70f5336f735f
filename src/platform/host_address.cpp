/*
 * Asks the system for the machine's name and the resolver for an IPv4 address, giving nothing on
 * failure.
 */
#include "platform/host_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zk::platform {

std::optional<std::string> host_name() {
  char buf[512] = {};
  // One byte is held back, so even a cut name ends in zero.
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  buf[511] = 0;
  return std::string(buf);
}

std::optional<std::string> first_address_of(const std::string& name) {
  addrinfo hints{};
  // IPv4 only, which makes the sockaddr_in cast below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const bool ok = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr, text,
                            sizeof text) != nullptr;
  // The address is already copied into `text`, so the list can go on both outcomes.
  freeaddrinfo(res);
  if (!ok) return std::nullopt;
  return std::string(text);
}

}  // namespace zk::platform
