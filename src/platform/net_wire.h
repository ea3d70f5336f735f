// The wire format of the peer session layer: discovery datagrams (plain UDP)
// and the session messages carried by the transport between the members of
// one session. Every reader checks each length against the bytes that are
// there before it allocates, and refuses what is malformed, unknown, over a
// limit or of another version. docs/network.md describes the layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zk::platform::net {

using Guid = std::array<uint8_t, 16>;

inline constexpr uint8_t kWireVersion = 1;

// Limits that bound what one peer can make the others hold.
inline constexpr size_t kMaxName = 1024;              // bytes of a session or player name
inline constexpr size_t kMaxMembers = 64;             // copies of the program in one session
inline constexpr size_t kMaxPlayers = 1024;           // players in one session
inline constexpr size_t kMaxPlayersPerMember = 16;
inline constexpr size_t kMaxPayload = 60000;          // bytes of one player message
inline constexpr size_t kMaxDatagram = 1400;          // discovery datagrams

// Session description flags.
inline constexpr uint32_t kDescMigrateHost = 1;

struct Desc {
  std::string name;
  uint32_t max_players = 0;  // 0: no limit
  std::array<uint32_t, 4> user{};
  uint32_t flags = 0;
  bool operator==(const Desc&) const = default;
};

struct MemberRec {
  uint32_t id = 0;
  uint32_t ipv4 = 0;  // network byte order, as the host saw the member
  uint16_t port = 0;
  bool operator==(const MemberRec&) const = default;
};

struct PlayerRec {
  uint32_t id = 0;    // owner member id << 16 | number within the member
  uint32_t data = 0;  // the player's 4 bytes, little-endian
  std::string name;
  bool operator==(const PlayerRec&) const = default;
};

inline uint32_t member_of(uint32_t player_id) { return player_id >> 16; }

// The whole shared state of a session as the host holds it.
struct Snapshot {
  Guid instance{};
  Desc desc;
  uint32_t host_member = 0;
  uint32_t next_member = 0;
  std::vector<MemberRec> members;
  std::vector<PlayerRec> players;
  bool operator==(const Snapshot&) const = default;
};

// ---- Discovery (UDP datagrams to and from the fixed discovery port) ----

struct Query {
  Guid app{};
  uint32_t nonce = 0;
  bool operator==(const Query&) const = default;
};

struct Answer {
  uint32_t nonce = 0;  // the query's
  Guid app{};
  Guid instance{};
  uint16_t session_port = 0;
  uint32_t players = 0;
  Desc desc;
  bool operator==(const Answer&) const = default;
};

std::vector<uint8_t> encode_query(const Query& q);
std::vector<uint8_t> encode_answer(const Answer& a);
std::optional<Query> decode_query(std::span<const uint8_t> bytes);
std::optional<Answer> decode_answer(std::span<const uint8_t> bytes);

// ---- Session messages (first byte: the type) ----

enum class MsgType : uint8_t {
  Join = 1,          // member -> host: join, or rejoin after the host left
  Welcome = 2,       // host -> member: its member id and the session
  Refused = 3,       // host -> member: why not
  Snapshot = 4,      // host -> members: the session changed
  PlayerAdd = 5,     // member -> host
  PlayerDel = 6,
  PlayerName = 7,
  PlayerData = 8,
  Send = 9,          // a player message, relayed by the host
  PlayerRefused = 10,  // host -> member: that player cannot be made
};

enum class RefuseReason : uint8_t { Full = 1, WrongSession = 2, Version = 3, Retry = 4 };

struct JoinMsg {
  Guid app{};
  Guid instance{};
  uint32_t rejoin_member = 0;  // 0: a new member
  std::vector<PlayerRec> players;  // a rejoining member's own players
  bool operator==(const JoinMsg&) const = default;
};

struct WelcomeMsg {
  uint32_t member = 0;
  Snapshot snapshot;
  bool operator==(const WelcomeMsg&) const = default;
};

struct SendMsg {
  uint32_t from = 0;
  uint32_t to = 0;  // 0: every player
  std::vector<uint8_t> payload;
  bool operator==(const SendMsg&) const = default;
};

// One decoded session message; `type` says which fields hold it.
struct SessionMsg {
  MsgType type{};
  JoinMsg join;
  WelcomeMsg welcome;
  RefuseReason reason{};
  Snapshot snapshot;
  PlayerRec player;  // PlayerAdd (all), PlayerName (id, name), PlayerData (id, data), PlayerDel/Refused (id)
  SendMsg send;
};

std::vector<uint8_t> encode_join(const JoinMsg& m);
std::vector<uint8_t> encode_welcome(const WelcomeMsg& m);
std::vector<uint8_t> encode_refused(RefuseReason r);
std::vector<uint8_t> encode_snapshot(const Snapshot& s);
std::vector<uint8_t> encode_player(MsgType type, const PlayerRec& p);
std::vector<uint8_t> encode_send(const SendMsg& m);

// Nothing for a message that is malformed, of an unknown type or over a limit.
std::optional<SessionMsg> decode_session(std::span<const uint8_t> bytes);

// Checks a snapshot for consistency (unique ids, players of listed members,
// limits); decode_session applies it to every snapshot it reads.
bool snapshot_valid(const Snapshot& s);

}  // namespace zk::platform::net
