// The peer session service that network games run on: connections
// (providers), sessions of one application found on the network, players
// with a name and 4 bytes of data, unguaranteed messages to one player or
// to all, and a queue of received messages with system notifications.
// Everything runs on the caller's thread; the network is serviced by poll()
// and by every call.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net_wire.h"

namespace zk::platform::net {

enum class Result {
  Ok,
  Failed,
  NoMessage,       // receive: nothing waiting
  BufferTooSmall,  // receive: the size needed is returned
  UserCancelled,   // session enumeration cancelled by the user
};

// System message types (first 32-bit word of a message from id 0).
inline constexpr uint32_t kSysCreatePlayer = 0x0003;
inline constexpr uint32_t kSysDestroyPlayer = 0x0005;
inline constexpr uint32_t kSysDeleteFromGroup = 0x0021;
inline constexpr uint32_t kSysSessionLost = 0x0031;
inline constexpr uint32_t kSysHost = 0x0101;  // this member became the host
inline constexpr uint32_t kSysPlayerData = 0x0102;
inline constexpr uint32_t kSysPlayerName = 0x0103;
inline constexpr uint32_t kSysSessionDesc = 0x0104;

struct Provider {
  std::string short_name;
  std::string long_name;
  std::vector<uint8_t> data;  // what init_connection takes
};

struct SessionInfo {
  Guid instance{};
  Desc desc;
  uint32_t players = 0;
};

struct PlayerInfo {
  uint32_t id = 0;
  std::string short_name;
  std::string long_name;
};

// Where discovery and sessions go. Tests give loopback or namespace
// addresses; nothing is ever sent anywhere else.
struct NetConfig {
  uint16_t discovery_port = 34215;
  // IPv4 addresses (network byte order) that discovery queries are
  // broadcast to; when `broadcast_from_interfaces` is set they are the
  // interfaces' broadcast addresses instead.
  std::vector<uint32_t> broadcast;
  bool broadcast_from_interfaces = true;
  // Hosts asked directly (IPv4 network byte order, discovery port), for
  // games across networks.
  struct HostEntry {
    uint32_t ipv4 = 0;
    uint16_t port = 0;
  };
  std::vector<HostEntry> hosts;
  uint32_t bind_ipv4 = 0;     // 0: every interface
  uint16_t session_port = 0;  // 0: any free port
};

// The configuration from section [network] of the settings store:
// Broadcast (addresses separated by spaces or commas), Hosts (address or
// name, optionally :port, separated likewise), DiscoveryPort, SessionPort,
// Address (the local address to bind).
NetConfig net_config_from_settings();

class SessionService {
 public:
  virtual ~SessionService() = default;

  virtual std::vector<Provider> enum_connections(const Guid& app) = 0;
  virtual Result init_connection(std::span<const uint8_t> data) = 0;

  // Sessions of `app` heard so far; each call asks the network again when a
  // while has passed since the last question. `stop` ends the asking.
  virtual Result enum_sessions(const Guid& app, bool stop, std::vector<SessionInfo>& out) = 0;

  virtual Result create_session(const Guid& app, const Desc& desc, Guid& instance) = 0;
  virtual Result join_session(const Guid& app, const Guid& instance) = 0;
  virtual Result get_desc(Desc& desc) = 0;
  virtual Result set_desc(const Desc& desc) = 0;  // the host only
  virtual void close_session() = 0;
  virtual bool is_host() const = 0;

  virtual Result create_player(const std::string& name, uint32_t data, uint32_t& id) = 0;
  virtual Result destroy_player(uint32_t id) = 0;
  virtual Result set_player_name(uint32_t id, const std::string& name) = 0;
  virtual Result set_player_data(uint32_t id, uint32_t data) = 0;
  virtual Result get_player_data(uint32_t id, uint32_t& data) = 0;
  virtual Result enum_players(std::vector<PlayerInfo>& out) = 0;

  // Unguaranteed; `to` 0 sends to every player but the sender.
  virtual Result send(uint32_t from, uint32_t to, std::span<const uint8_t> data) = 0;
  // The next message for player `to` (or a system message, from 0) into
  // `buffer`; BufferTooSmall sets `size` to the size needed and keeps it.
  virtual Result receive(uint32_t to, uint32_t& from, std::span<uint8_t> buffer, size_t& size) = 0;

  // Services the network: answers, relays, keeps connections alive.
  virtual void poll() = 0;
};

// The service over UDP; nullptr when the transport cannot be started.
std::unique_ptr<SessionService> make_udp_session_service(const NetConfig& config);

// Limits of the received-message queue.
inline constexpr size_t kQueueMaxMessages = 1024;
inline constexpr size_t kQueueMaxBytes = 2 * 1024 * 1024;
inline constexpr size_t kQueueMaxSystem = 1024;

}  // namespace zk::platform::net
