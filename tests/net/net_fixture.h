// Several copies of the network game in one test process, over loopback:
// each has its own session service on 127.0.0.1 with a discovery port and
// application identifier of this process alone.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "net/net_game.h"
#include "platform/net_session.h"
#include "platform/net_test_hooks.h"

namespace zk::test {

inline platform::net::NetConfig loopback_config() {
  platform::net::NetConfig c;
  c.broadcast_from_interfaces = false;
  c.broadcast = {htonl(0x7FFFFFFF)};  // 127.255.255.255
  c.bind_ipv4 = htonl(0x7F000001);   // 127.0.0.1
  c.discovery_port = uint16_t(20000 + (getpid() * 7 + std::random_device{}()) % 30000);
  return c;
}

inline std::string ascii_upper(std::string_view s) {
  std::string u(s);
  for (char& ch : u)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  return u;
}

class Copies {
 public:
  Copies() : config_(loopback_config()) {
    title_ = "net test " + std::to_string(std::random_device{}());
    platform::net::set_blocking_wait_hook([](void* self) { static_cast<Copies*>(self)->poll_all(); }, this);
  }
  ~Copies() {
    games_.clear();
    platform::net::set_blocking_wait_hook(nullptr, nullptr);
  }

  net::NetGame& add() {
    games_.push_back(std::make_unique<net::NetGame>(
        [this] { return platform::net::make_udp_session_service(config_); },
        [this] { return net::application_id(title_); }, ascii_upper));
    return *games_.back();
  }

  void remove(net::NetGame& g) {
    for (auto it = games_.begin(); it != games_.end(); ++it)
      if (it->get() == &g) {
        games_.erase(it);
        return;
      }
  }

  void poll_all() {
    for (auto& g : games_)
      if (g->service()) g->service()->poll();
  }

  // Runs ticks on every copy (about 55 ms each, as the runtime's) until
  // `done` holds; false after `seconds`.
  bool until(const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      for (auto& g : games_) g->tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  // Lists games on `g` until `name` is listed.
  bool sees_game(net::NetGame& g, const std::string& line) {
    return until([&] { return g.game_list().find(line + "\r\n") != std::string::npos; });
  }

  const platform::net::NetConfig& config() const { return config_; }
  const std::string& title() const { return title_; }

 private:
  platform::net::NetConfig config_;
  std::string title_;
  std::vector<std::unique_ptr<net::NetGame>> games_;
};

}  // namespace zk::test
