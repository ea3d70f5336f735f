// The machine's own address as the resolver reports it.
#pragma once

#include <optional>
#include <string>

namespace zk::platform {

// The host name (at most 511 bytes), or nothing.
std::optional<std::string> host_name();
// The first IPv4 address the resolver gives for `name`, as dotted text.
std::optional<std::string> first_address_of(const std::string& name);

}  // namespace zk::platform
