/*
 * Turns discovery datagrams and session messages into bytes and back. Encoders fill a Writer and
 * hand over its buffer; decoders pull the same fields through a Reader, whose first failure
 * sticks, so one done() test at the end covers the reads before it. The paired write and read
 * helpers must keep the same field order and widths, because nothing on the wire names a field.
 * Discovery messages start with magic, version and kind, session messages with a one-byte type.
 * Snapshots are also checked for consistency after they are read.
 */
#include "platform/net_wire.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace zk::platform::net {

namespace {

constexpr uint8_t kMagic[3] = {'Z', 'K', 'N'};
constexpr uint8_t kKindQuery = 1;
constexpr uint8_t kKindAnswer = 2;

class Writer {
 public:
  void u8(uint8_t v) { b_.push_back(v); }
  void u16(uint16_t v) {
    // Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12.
    for (int i = 0; i < 2; ++i) b_.push_back(uint8_t(v >> (8 * i)));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(uint8_t(v >> (8 * i)));
  }
  void guid(const Guid& g) { b_.insert(b_.end(), g.begin(), g.end()); }
  void bytes(std::span<const uint8_t> s) { b_.insert(b_.end(), s.begin(), s.end()); }
  // Names longer than the limit are cut; readers refuse longer ones.
  void str(const std::string& s) {
    const size_t n = std::min(s.size(), kMaxName);
    u16(uint16_t(n));
    b_.insert(b_.end(), s.begin(), s.begin() + ptrdiff_t(n));
  }
  // Moves the buffer out, so this is the last call on a Writer.
  std::vector<uint8_t> take() { return std::move(b_); }

 private:
  std::vector<uint8_t> b_;
};

// A cursor over received bytes: every read checks what is left first and
// sets the failed state instead of reading past the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> s) : s_(s) {}
  bool ok() const { return ok_; }
  size_t left() const { return s_.size() - pos_; }
  // True only when no read failed and no byte is left over, so messages with trailing bytes are
  // refused too.
  bool done() const { return ok_ && pos_ == s_.size(); }
  uint8_t u8() { return need(1) ? s_[pos_++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = uint16_t(s_[pos_] | (s_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(s_[pos_ + size_t(i)]) << (8 * i);
    pos_ += 4;
    return v;
  }
  Guid guid() {
    Guid g{};
    if (need(16)) {
      std::memcpy(g.data(), s_.data() + pos_, 16);
      pos_ += 16;
    }
    return g;
  }
  std::string str() {
    const uint16_t n = u16();
    // The length is tested before any bytes are taken. A refused name leaves the cursor behind its
    // length field, but the failed state stops further reads.
    if (n > kMaxName) ok_ = false;
    if (!ok_ || !need(n)) return {};
    std::string r(reinterpret_cast<const char*>(s_.data() + pos_), n);
    pos_ += n;
    return r;
  }
  std::vector<uint8_t> rest() {
    if (!ok_) return {};
    std::vector<uint8_t> r(s_.begin() + ptrdiff_t(pos_), s_.end());
    pos_ = s_.size();
    return r;
  }
  // A count of records of at least `min_size` bytes each: refused when over
  // `limit` or when the bytes left cannot hold that many.
  size_t count(size_t limit, size_t min_size) {
    const uint16_t n = u16();
    // With 10-byte records, a count of 100 needs 1000 bytes still unread. This keeps a short
    // message with a large count from making the callers reserve memory for records that cannot be
    // there.
    if (!ok_ || n > limit || size_t(n) * min_size > left()) {
      ok_ = false;
      return 0;
    }
    return n;
  }
  void fail() { ok_ = false; }

 private:
  bool need(size_t n) {
    // Once failed, each later read gives zero or an empty value and leaves the cursor alone.
    // Values read are therefore meaningful only after ok() or done() has been tested.
    if (!ok_ || left() < n) ok_ = false;
    return ok_;
  }
  std::span<const uint8_t> s_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void write_desc(Writer& w, const Desc& d) {
  w.str(d.name);
  w.u32(d.max_players);
  // The number of user words is not sent; both sides take it from the size of the array in Desc.
  for (uint32_t u : d.user) w.u32(u);
  w.u32(d.flags);
}

Desc read_desc(Reader& r) {
  Desc d;
  d.name = r.str();
  d.max_players = r.u32();
  for (uint32_t& u : d.user) u = r.u32();
  d.flags = r.u32();
  return d;
}

// The smallest player is 10 bytes: id, data and the length field of an empty name. A member record
// is exactly 10: id, address and port.
constexpr size_t kPlayerRecMin = 4 + 4 + 2;
constexpr size_t kMemberRecSize = 4 + 4 + 2;

void write_player(Writer& w, const PlayerRec& p) {
  w.u32(p.id);
  w.u32(p.data);
  w.str(p.name);
}

PlayerRec read_player(Reader& r) {
  PlayerRec p;
  p.id = r.u32();
  p.data = r.u32();
  p.name = r.str();
  return p;
}

void write_players(Writer& w, const std::vector<PlayerRec>& v) {
  // The count and the loop below share one limit. If they differed, the reader would take the
  // following bytes for players or players for what follows.
  w.u16(uint16_t(std::min(v.size(), kMaxPlayers)));
  for (size_t i = 0; i < v.size() && i < kMaxPlayers; ++i) write_player(w, v[i]);
}

std::vector<PlayerRec> read_players(Reader& r, size_t limit) {
  const size_t n = r.count(limit, kPlayerRecMin);
  std::vector<PlayerRec> v;
  v.reserve(n);
  // Stops at the first failed record, so the list may be partial; the caller's done() test
  // discards it.
  for (size_t i = 0; i < n && r.ok(); ++i) v.push_back(read_player(r));
  return v;
}

void write_snapshot(Writer& w, const Snapshot& s) {
  w.guid(s.instance);
  write_desc(w, s.desc);
  w.u32(s.host_member);
  w.u32(s.next_member);
  w.u16(uint16_t(std::min(s.members.size(), kMaxMembers)));
  for (size_t i = 0; i < s.members.size() && i < kMaxMembers; ++i) {
    w.u32(s.members[i].id);
    w.u32(s.members[i].ipv4);
    w.u16(s.members[i].port);
  }
  write_players(w, s.players);
}

Snapshot read_snapshot(Reader& r) {
  Snapshot s;
  s.instance = r.guid();
  s.desc = read_desc(r);
  s.host_member = r.u32();
  s.next_member = r.u32();
  const size_t n = r.count(kMaxMembers, kMemberRecSize);
  s.members.reserve(n);
  for (size_t i = 0; i < n && r.ok(); ++i) {
    MemberRec m;
    m.id = r.u32();
    m.ipv4 = r.u32();
    m.port = r.u16();
    s.members.push_back(m);
  }
  s.players = read_players(r, kMaxPlayers);
  return s;
}

void write_header(Writer& w, uint8_t kind) {
  for (uint8_t c : kMagic) w.u8(c);
  w.u8(kWireVersion);
  w.u8(kind);
}

bool read_header(Reader& r, uint8_t kind) {
  // A mismatch returns without setting the failed state, so callers must test the result and not
  // just the Reader.
  for (uint8_t c : kMagic)
    if (r.u8() != c) return false;
  return r.u8() == kWireVersion && r.u8() == kind && r.ok();
}

}  // namespace

std::vector<uint8_t> encode_query(const Query& q) {
  Writer w;
  write_header(w, kKindQuery);
  w.guid(q.app);
  w.u32(q.nonce);
  return w.take();
}

std::vector<uint8_t> encode_answer(const Answer& a) {
  Writer w;
  write_header(w, kKindAnswer);
  w.u32(a.nonce);
  w.guid(a.app);
  w.guid(a.instance);
  w.u16(a.session_port);
  w.u32(a.players);
  // Works on a copy, so that cutting the name leaves the caller's description whole.
  Desc d = a.desc;
  // The answer fits one datagram: a long session name is cut for it.
  if (d.name.size() > kMaxDatagram - 128) d.name.resize(kMaxDatagram - 128);
  write_desc(w, d);
  return w.take();
}

std::optional<Query> decode_query(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxDatagram) return std::nullopt;
  Reader r(bytes);
  if (!read_header(r, kKindQuery)) return std::nullopt;
  Query q;
  q.app = r.guid();
  q.nonce = r.u32();
  if (!r.done()) return std::nullopt;
  return q;
}

std::optional<Answer> decode_answer(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxDatagram) return std::nullopt;
  Reader r(bytes);
  if (!read_header(r, kKindAnswer)) return std::nullopt;
  Answer a;
  a.nonce = r.u32();
  a.app = r.guid();
  a.instance = r.guid();
  a.session_port = r.u16();
  a.players = r.u32();
  a.desc = read_desc(r);
  // An answer with port 0 is refused, since it names no port to connect to.
  if (!r.done() || a.session_port == 0) return std::nullopt;
  return a;
}

std::vector<uint8_t> encode_join(const JoinMsg& m) {
  Writer w;
  w.u8(uint8_t(MsgType::Join));
  w.u8(kWireVersion);
  w.guid(m.app);
  w.guid(m.instance);
  w.u32(m.rejoin_member);
  write_players(w, m.players);
  return w.take();
}

std::vector<uint8_t> encode_welcome(const WelcomeMsg& m) {
  Writer w;
  w.u8(uint8_t(MsgType::Welcome));
  w.u32(m.member);
  write_snapshot(w, m.snapshot);
  return w.take();
}

std::vector<uint8_t> encode_refused(RefuseReason reason) {
  Writer w;
  w.u8(uint8_t(MsgType::Refused));
  w.u8(uint8_t(reason));
  return w.take();
}

std::vector<uint8_t> encode_snapshot(const Snapshot& s) {
  Writer w;
  w.u8(uint8_t(MsgType::Snapshot));
  write_snapshot(w, s);
  return w.take();
}

// PlayerAdd carries id, data and name in the order read_player takes them. PlayerData and
// PlayerName carry the id and their one field, the other types the id alone; decode_session has to
// match.
std::vector<uint8_t> encode_player(MsgType type, const PlayerRec& p) {
  Writer w;
  w.u8(uint8_t(type));
  w.u32(p.id);
  if (type == MsgType::PlayerAdd || type == MsgType::PlayerData) w.u32(p.data);
  if (type == MsgType::PlayerAdd || type == MsgType::PlayerName) w.str(p.name);
  return w.take();
}

std::vector<uint8_t> encode_send(const SendMsg& m) {
  Writer w;
  w.u8(uint8_t(MsgType::Send));
  w.u32(m.from);
  w.u32(m.to);
  w.bytes(m.payload);
  return w.take();
}

// Checks what the field reads cannot: that ids are unique and refer to each other properly.
bool snapshot_valid(const Snapshot& s) {
  if (s.members.size() > kMaxMembers || s.players.size() > kMaxPlayers) return false;
  std::set<uint32_t> members;
  for (const MemberRec& m : s.members) {
    // With next_member 3, ids 1 and 2 pass while 0, 3 and a repeated 2 are refused. Ids must also
    // fit in 16 bits.
    if (m.id == 0 || m.id > 0xFFFF || m.id >= s.next_member || !members.insert(m.id).second) return false;
  }
  // This also refuses a snapshot without members, as its host cannot be in the list.
  if (!members.count(s.host_member)) return false;
  std::set<uint32_t> players;
  for (const PlayerRec& p : s.players) {
    // The low 16 bits of a player id must not be zero, and the member that member_of gives for it
    // must be listed above.
    if ((p.id & 0xFFFF) == 0 || !members.count(member_of(p.id)) || !players.insert(p.id).second) return false;
  }
  return true;
}

std::optional<SessionMsg> decode_session(std::span<const uint8_t> bytes) {
  // The general cap is kMaxPayload plus 1,126,464 bytes; Send has a tighter limit of its own
  // below. An empty message has no type byte to read.
  if (bytes.empty() || bytes.size() > kMaxPayload + 64 + 1024 * 1100) return std::nullopt;
  Reader r(bytes);
  SessionMsg m;
  // The byte may match no enumerator; the default case refuses those.
  m.type = MsgType(r.u8());
  switch (m.type) {
    case MsgType::Join:
      // Join is the one session message that carries the version, so a peer with another version
      // is turned away here.
      if (r.u8() != kWireVersion) return std::nullopt;
      m.join.app = r.guid();
      m.join.instance = r.guid();
      m.join.rejoin_member = r.u32();
      m.join.players = read_players(r, kMaxPlayersPerMember);
      break;
    case MsgType::Welcome:
      m.welcome.member = r.u32();
      m.welcome.snapshot = read_snapshot(r);
      // Only a fully read snapshot is checked; a truncated one falls through to the done() test,
      // which refuses it.
      if (r.ok() && !snapshot_valid(m.welcome.snapshot)) return std::nullopt;
      break;
    case MsgType::Refused: {
      const uint8_t reason = r.u8();
      // Tested before the cast, so `reason` holds a value from 1 to 4.
      if (reason < 1 || reason > 4) return std::nullopt;
      m.reason = RefuseReason(reason);
      break;
    }
    case MsgType::Snapshot:
      m.snapshot = read_snapshot(r);
      if (r.ok() && !snapshot_valid(m.snapshot)) return std::nullopt;
      break;
    case MsgType::PlayerAdd:
      m.player = read_player(r);
      break;
    case MsgType::PlayerDel:
    case MsgType::PlayerRefused:
      m.player.id = r.u32();
      break;
    case MsgType::PlayerName:
      m.player.id = r.u32();
      m.player.name = r.str();
      break;
    case MsgType::PlayerData:
      m.player.id = r.u32();
      m.player.data = r.u32();
      break;
    case MsgType::Send:
      m.send.from = r.u32();
      m.send.to = r.u32();
      // The payload has no length field: it is whatever follows the two ids, so its size is
      // checked before rest() copies it.
      if (r.left() > kMaxPayload) return std::nullopt;
      m.send.payload = r.rest();
      break;
    default:
      return std::nullopt;
  }
  if (!r.done()) return std::nullopt;
  return m;
}

}  // namespace zk::platform::net
