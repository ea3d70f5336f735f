/*
 * Looks up this computer's address text on demand and keeps it until tick() has counted the cache
 * down.
 */
#include "net/ip_address.h"

namespace zk::net {

IpAddress::IpAddress(HostName host_name, Resolve resolve)
    : host_name_(std::move(host_name)), resolve_(std::move(resolve)) {}

const std::string& IpAddress::text() {
  if (counter_ >= 1) return cached_;
  // Set before the lookup, so a failed one also waits 54 ticks for the next try.
  counter_ = 54;
  const std::optional<std::string> name = host_name_ ? host_name_() : std::nullopt;
  if (!name) return cached_;
  const std::optional<std::string> address = resolve_ ? resolve_(*name) : std::nullopt;
  if (address) cached_ = *address;
  return cached_;
}

}  // namespace zk::net
