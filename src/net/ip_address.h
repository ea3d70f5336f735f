// The text of this computer's IP address, cached for 54 ticks; "0.0.0.0"
// until a lookup succeeds, and the last known text when one fails.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zk::net {

class IpAddress {
 public:
  using HostName = std::function<std::optional<std::string>()>;
  using Resolve = std::function<std::optional<std::string>(const std::string&)>;

  IpAddress(HostName host_name, Resolve resolve);

  const std::string& text();
  void tick() {
    if (counter_ > 0) --counter_;
  }

 private:
  HostName host_name_;
  Resolve resolve_;
  std::string cached_ = "0.0.0.0";
  int counter_ = 0;
};

}  // namespace zk::net
