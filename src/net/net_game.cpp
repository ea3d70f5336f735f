/*
 * Runs a network game over a session service that is created on first need and dropped when the
 * connection closes. The calls build on each other: connect() picks a connection, game() creates
 * or joins a session on it, and player() adds the program's own player, without which packets are
 * neither built nor received. The game and player lists are cached for some ticks, which tick()
 * counts down; a cache counter set to 0 makes the next call ask the service again. Leaving goes in
 * reverse order: player, session, service.
 */
#include "net/net_game.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::net {

using platform::net::Desc;
using platform::net::PlayerInfo;
using platform::net::Provider;
using platform::net::Result;
using platform::net::SessionInfo;

namespace {

// Ticks to wait after an enumeration that found no connection.
constexpr int kConnectRetry = 36;
constexpr int kDescPeriod = 36;
constexpr size_t kReceiveBuffer = 1024;

// The last name gets a line end too, and an empty name gives an empty line. In the player list a
// line's position is therefore the player's index.
std::string list_text(const std::vector<std::string>& names) {
  std::string t;
  for (const std::string& n : names) {
    t += n;
    t += "\r\n";
  }
  return t;
}

bool contains(const std::string& s, std::string_view word) { return s.find(word) != std::string::npos; }

}  // namespace

// The sums wrap at 256, and the seventh character lands on byte 4 again. Titles with the same six
// sums share an identifier.
Guid application_id(std::string_view title) {
  Guid g{'Z', 'i', 'r', 'k', 0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0x6C, 0x47, 0x06, 0x65};
  for (size_t i = 0; i < title.size(); ++i) g[4 + i % 6] = uint8_t(g[4 + i % 6] + uint8_t(title[i]));
  return g;
}

std::string trim_spaces(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// With "Bob 2" taken, the base is "Bob"; "Bob 2" is tried and found taken, then "Bob 3" is
// returned. A taken name of digits alone, such as "12", leaves no base and becomes "# 2". The
// search ends because the list is finite.
std::string unique_name(std::string name, const std::vector<std::string>& listed) {
  if (name.empty()) name = "#";
  auto taken = [&](const std::string& n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };
  if (!taken(name)) return name;
  size_t end = name.size();
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\t' || (name[end - 1] >= '0' && name[end - 1] <= '9')))
    --end;
  std::string base = end == 0 ? std::string("#") : name.substr(0, end);
  for (int n = 2;; ++n) {
    std::string c = base + " " + std::to_string(n);
    if (!taken(c)) return c;
  }
}

NetGame::NetGame(Factory factory, AppId app_id, Upper upper)
    : factory_(std::move(factory)), app_id_(std::move(app_id)), upper_(std::move(upper)) {
  // 0x4000 stands for the number 0 with the flag clear, see game_num().
  w_.fill(0x4000);
  send_.resize(1024);
}

NetGame::~NetGame() { shutdown(); }

// ---- connections ----

bool NetGame::ensure_service() {
  // A factory that returns null is asked again on the next call.
  if (!svc_ && factory_) svc_ = factory_();
  return svc_ != nullptr;
}

// A list once filled stays until release_service() clears it. conn_names_ and conn_data_ run in
// parallel, so an index into one is valid for the other.
void NetGame::ensure_connections() {
  if (!conn_names_.empty() || conn_retry_ > 0) return;
  std::vector<Provider> provs;
  if (ensure_service()) provs = svc_->enum_connections(app_id_());
  for (const Provider& p : provs) {
    std::string n = trim_spaces(p.short_name.empty() ? p.long_name : p.short_name);
    n = unique_name(n, conn_names_);
    conn_names_.push_back(n);
    conn_data_.push_back(p.data);
  }
  if (conn_names_.empty()) {
    conn_data_.clear();
    conn_retry_ = kConnectRetry;
  }
}

std::string NetGame::connect_list() {
  ensure_connections();
  return list_text(conn_names_);
}

// Tries ever looser matches and stops at the first hit: the exact name, the name without regard to
// case, a shared protocol word, then a serial word. An empty or unmatched name closes the
// connection.
void NetGame::connect(std::string_view name) {
  const std::string s = trim_spaces(name);
  if (s.empty()) return close_connection();
  ensure_connections();
  int found = -1;
  for (size_t i = 0; i < conn_names_.size() && found < 0; ++i)
    if (conn_names_[i] == s) found = int(i);
  const std::string up = upper_(s);
  std::vector<std::string> ups;
  for (const std::string& n : conn_names_) ups.push_back(upper_(n));
  for (size_t i = 0; i < ups.size() && found < 0; ++i)
    if (ups[i] == up) found = int(i);
  for (std::string_view word : {"IPX", "TCP", "MODEM"}) {
    if (found >= 0 || !contains(up, word)) continue;
    for (size_t i = 0; i < ups.size() && found < 0; ++i)
      if (contains(ups[i], word)) found = int(i);
    // Just the first word found in the request is tried. A request with "IPX" that matches no
    // connection does not go on to "TCP".
    break;
  }
  static constexpr std::string_view kSerial[] = {"SERIAL", "S\xC9RIOV", "SERIOV"};
  // The word in the request and the word in the connection's name may be different ones from the
  // list.
  if (found < 0 && std::any_of(std::begin(kSerial), std::end(kSerial), [&](auto w) { return contains(up, w); })) {
    for (size_t i = 0; i < ups.size() && found < 0; ++i)
      if (std::any_of(std::begin(kSerial), std::end(kSerial), [&](auto w) { return contains(ups[i], w); }))
        found = int(i);
  }
  if (found < 0) return close_connection();
  if (found != conn_index_) {
    const std::string chosen = conn_names_[size_t(found)];
    player_cache_ = 0;
    game_cache_ = 0;
    // Closing drops the service and both lists, so they are filled again from a new service before
    // found is used. The size check covers a second list that is shorter or empty. If the
    // connection can't be initialised, conn_index_ stays -1.
    close_connection();
    ensure_connections();
    if (size_t(found) >= conn_names_.size() || !svc_ ||
        svc_->init_connection(conn_data_[size_t(found)]) != Result::Ok)
      return;
    conn_name_ = conn_names_[size_t(found)];
  }
  conn_index_ = found;
  conn_name_ = conn_names_[size_t(found)];
}

void NetGame::close_connection() {
  conn_index_ = -1;
  conn_name_.clear();
  release_service();
}

void NetGame::release_service() {
  // Has to come before svc_ is reset, since removing the player and closing the session go through
  // the service.
  leave_game();
  game_names_.clear();
  game_ids_.clear();
  game_list_text_.clear();
  conn_names_.clear();
  conn_data_.clear();
  svc_.reset();
}

// ---- games ----

std::string NetGame::game_list() {
  if (game_cache_ >= 1) return game_list_text_;
  game_names_.clear();
  game_ids_.clear();
  game_list_text_.clear();
  // The cache counter is left alone here, so the list is built as soon as there is a connection.
  if (conn_index_ < 0 || !svc_) return game_list_text_;
  std::vector<SessionInfo> sessions;
  const Result r = svc_->enum_sessions(app_id_(), !game_name_.empty(), sessions);
  if (r == Result::Ok || r == Result::UserCancelled) {
    for (const SessionInfo& s : sessions) {
      const std::string n = unique_name(trim_spaces(s.desc.name), game_names_);
      game_names_.push_back(n);
      game_ids_.push_back(s.instance);
      // The listing also carries the current game's numbers, flags and player maximum, which are
      // taken over here.
      if (!game_name_.empty() && n == game_name_) {
        game_index_ = int(game_names_.size()) - 1;
        set_words(s.desc.user);
        player_max_ = s.desc.max_players;
      }
    }
  }
  // Chosen before the current game is added below, so a list that holds just that game is asked
  // for again after 2 ticks, not 9.
  game_cache_ = r == Result::UserCancelled ? 90 : !game_names_.empty() ? 9 : 2;
  // Keeps the current game in the list even when the enumeration failed or left it out.
  if (!game_name_.empty() && std::find(game_names_.begin(), game_names_.end(), game_name_) == game_names_.end()) {
    game_names_.push_back(game_name_);
    game_ids_.push_back(game_id_);
    game_index_ = int(game_names_.size()) - 1;
  }
  game_list_text_ = list_text(game_names_);
  return game_list_text_;
}

void NetGame::leave_game() {
  if (!game_name_.empty()) {
    // Runs while game_name_ is still set and the session open, because player() needs both to
    // refresh the list and destroy the own player.
    player("");
    if (svc_) svc_->close_session();
    game_name_.clear();
    game_index_ = -1;
  }
  host_ = false;
}

void NetGame::game(std::string_view name) {
  const std::string g = trim_spaces(name);
  if (g == game_name_) return;
  leave_game();
  if (g.empty() || conn_index_ < 0 || !svc_) return;
  // Looks in the list as last built, without a new enumeration. A name that is not in it creates a
  // game.
  const auto it = std::find(game_names_.begin(), game_names_.end(), g);
  if (it == game_names_.end()) {
    Desc d;
    d.name = g;
    // The new game starts with the maximum, numbers and flags this object holds at the moment,
    // including those left from an earlier game.
    d.max_players = player_max_;
    d.user = words(w_);
    d.flags = platform::net::kDescMigrateHost;
    Guid id{};
    if (svc_->create_session(app_id_(), d, id) != Result::Ok) return;
    host_ = true;
    game_name_ = g;
    game_id_ = id;
    game_cache_ = 0;
  } else {
    const Guid id = game_ids_[size_t(it - game_names_.begin())];
    // The old game has already been left, so a failure here or in the creation above ends with no
    // game.
    if (svc_->join_session(app_id_(), id) != Result::Ok) return;
    game_name_ = g;
    game_id_ = id;
    game_cache_ = 0;
    read_desc();
  }
  desc_timer_ = kDescPeriod;
  // With the cache at 0 this enumerates at once and sets game_index_.
  game_list();
}

// ---- game parameters ----

std::array<uint32_t, 4> NetGame::words(const std::array<uint16_t, 8>& w) const {
  // Packs two words into one value, the lower index in the low half: 0x4000 and 0x4001 give
  // 0x40014000. set_words() is the inverse.
  std::array<uint32_t, 4> u{};
  for (size_t j = 0; j < 4; ++j) u[j] = uint32_t(w[2 * j]) | (uint32_t(w[2 * j + 1]) << 16);
  return u;
}

void NetGame::set_words(const std::array<uint32_t, 4>& u) {
  for (size_t j = 0; j < 4; ++j) {
    w_[2 * j] = uint16_t(u[j]);
    w_[2 * j + 1] = uint16_t(u[j] >> 16);
  }
}

void NetGame::read_desc() {
  Desc d;
  // On failure the last known values stay.
  if (!svc_ || svc_->get_desc(d) != Result::Ok) return;
  set_words(d.user);
  player_max_ = d.max_players;
}

// The low 15 bits hold the number plus 0x4000 and the top bit holds the flag: 0x4005 reads as 5, 0
// as -16384 and 0x7FFF as 16383.
double NetGame::game_num(int k) const {
  if (k < 1 || k > 8) return 0;
  return double(int(w_[size_t(k - 1)] & 0x7FFF) - 0x4000);
}

bool NetGame::game_flag(int k) const {
  if (k < 1 || k > 8) return false;
  return (w_[size_t(k - 1)] & 0x8000) != 0;
}

// The local copy changes only after the service has accepted the description, so a refused change
// leaves the old values readable. Unchanged values send nothing.
void NetGame::apply_params(const std::array<uint16_t, 8>& w, uint32_t max) {
  if (w == w_ && max == player_max_) return;
  Desc d;
  d.name = game_name_;
  d.max_players = max;
  d.user = words(w);
  d.flags = platform::net::kDescMigrateHost;
  if (!svc_ || svc_->set_desc(d) != Result::Ok) return;
  w_ = w;
  player_max_ = max;
}

void NetGame::set_game_num(int k, int32_t value) {
  if (!host_ || game_name_.empty() || k < 1 || k > 8) return;
  // The range that fits in 15 bits after adding 0x4000.
  value = std::clamp(value, -16384, 16383);
  std::array<uint16_t, 8> w = w_;
  uint16_t& x = w[size_t(k - 1)];
  // With the flag set, -1 becomes 0x8000 | 0x3FFF = 0xBFFF.
  x = uint16_t((x & 0x8000) | ((value + 0x4000) & 0x7FFF));
  apply_params(w, player_max_);
}

void NetGame::set_game_flag(int k, bool value) {
  if (!host_ || game_name_.empty() || k < 1 || k > 8) return;
  std::array<uint16_t, 8> w = w_;
  uint16_t& x = w[size_t(k - 1)];
  x = value ? uint16_t(x | 0x8000) : uint16_t(x & 0x7FFF);
  apply_params(w, player_max_);
}

void NetGame::set_player_max(int32_t value) {
  if (!host_ || game_name_.empty()) return;
  // A value out of range becomes 0, which also escapes the raise below. Other values can't go
  // under the present player count: with 3 players, 2 becomes 3.
  uint32_t max = (value < 0 || value > 1048575) ? 0 : uint32_t(value);
  if (max != 0 && max < uint32_t(player_count_)) max = uint32_t(player_count_);
  apply_params(w_, max);
}

// ---- players ----

int NetGame::first_free_index() const {
  // An empty name marks a free slot; with no gap the index after the last slot is returned.
  for (size_t i = 0; i < players_.size(); ++i)
    if (players_[i].name.empty()) return int(i);
  return int(players_.size());
}

// Rebuilds the slots from the service. A player's index is stored as its player data, so slots can
// have gaps, and two players that joined at the same time can claim one index.
void NetGame::refresh_players() {
  if (player_cache_ > 0 || game_name_.empty() || !svc_) return;
  players_.clear();
  own_index_ = -1;
  bool conflict = false;
  int counted = 0;
  std::vector<PlayerInfo> list;
  if (svc_->enum_players(list) == Result::Ok) {
    for (const PlayerInfo& p : list) {
      const std::string name = trim_spaces(p.short_name.empty() ? p.long_name : p.short_name);
      if (name.empty()) continue;
      uint32_t data = 0;
      if (svc_->get_player_data(p.id, data) != Result::Ok) continue;
      const int32_t i = int32_t(data);
      // Checked before the resize, because this value decides how large the vector grows.
      if (i < 0 || i >= kMaxPlayerIndex) continue;
      if (players_.size() <= size_t(i)) players_.resize(size_t(i) + 1);
      Slot& slot = players_[size_t(i)];
      // When the own player shares an index with another, the one with the higher id has to move.
      // The two branches cover both orders of enumeration. With ids 5 and 9 on index 0, the
      // program of 9 sees a conflict and the program of 5 does not.
      if (own_exists_ && p.id == own_id_) {
        own_index_ = i;
        own_name_ = name;
        if (!slot.name.empty() && slot.id < p.id) conflict = true;
      } else if (own_exists_ && p.id < own_id_ && !slot.name.empty() && slot.id == own_id_) {
        conflict = true;
      }
      slot.name = name;
      slot.id = p.id;
      ++counted;
    }
  }
  std::vector<std::string> names;
  for (const Slot& s : players_) names.push_back(s.name);
  player_list_text_ = list_text(names);
  player_count_ = counted;
  player_cache_ = counted > 0 ? 9 : 2;
  // The service no longer lists the own player, so the local state is dropped as well.
  if (own_exists_ && own_index_ < 0) {
    svc_->destroy_player(own_id_);
    own_exists_ = false;
    own_name_.clear();
    return;
  }
  // Takes a free index and publishes it as player data. The cache is set to 0 so that the next
  // refresh reads the new layout back.
  if (conflict && own_exists_) {
    const int free = first_free_index();
    if (svc_->set_player_data(own_id_, uint32_t(free)) == Result::Ok) own_index_ = free;
    player_cache_ = 0;
  }
}

std::string NetGame::player_list() {
  refresh_players();
  return player_list_text_;
}

void NetGame::player(std::string_view name) {
  // The first call may have moved the own player to another index and cleared the cache; the
  // second then reads the result. Otherwise the second returns at once.
  refresh_players();
  refresh_players();
  const std::string n = trim_spaces(name);
  if (n == own_name_) return;
  if (n.empty()) {
    if (own_exists_ && svc_) svc_->destroy_player(own_id_);
    own_exists_ = false;
    own_name_.clear();
    own_index_ = -1;
    // Length 2 is the empty packet: the first two bytes are kept for the sender's index.
    send_len_ = 2;
    recv_len_ = 0;
    recv_pos_ = 0;
    return;
  }
  if (game_name_.empty() || !svc_) return;
  // The own name is left out, so a player who changes name doesn't collide with itself.
  std::vector<std::string> others;
  for (size_t i = 0; i < players_.size(); ++i) {
    if (own_exists_ && int(i) == own_index_) continue;
    if (!players_[i].name.empty() && players_[i].name != own_name_) others.push_back(players_[i].name);
  }
  const std::string unique = unique_name(n, others);
  if (own_exists_) {
    if (svc_->set_player_name(own_id_, unique) != Result::Ok) return;
  } else {
    uint32_t id = 0;
    if (svc_->create_player(unique, uint32_t(first_free_index()), id) != Result::Ok) return;
    own_exists_ = true;
    own_id_ = id;
  }
  own_name_ = unique;
  // own_index_ is not set by the creation; the refresh finds it in the enumerated list.
  player_cache_ = 0;
  refresh_players();
  refresh_players();
}

// ---- packets ----

void NetGame::append(const void* p, size_t n) {
  if (!own_exists_) return;
  const size_t need = send_len_ + n;
  // Grows in blocks of 1024 with room to spare: a need of 1025 gives 3072 / 1024 = 3 blocks, or
  // 3072 bytes.
  if (need > send_.size()) send_.resize((need + 2047) / 1024 * 1024);
  std::memcpy(send_.data() + send_len_, p, n);
  send_len_ = need;
}

void NetGame::append_number(double v) {
  uint8_t b[8];
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  // Low byte first whatever the machine's byte order; read_number() puts the bytes together the
  // same way.
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
  append(b, 8);
}

void NetGame::append_text(std::string_view t) {
  // Cut at the first zero, since read_text() would end there and take the rest for the next item.
  t = t.substr(0, t.find('\0'));
  append(t.data(), t.size());
  const uint8_t zero = 0;
  append(&zero, 1);
}

void NetGame::append_flag(bool v) {
  const uint8_t b = v ? 1 : 0;
  append(&b, 1);
}

void NetGame::append_byte(int32_t v) {
  // Values out of range are clamped, not wrapped: 300 is sent as 255 and -5 as 0.
  const uint8_t b = uint8_t(std::clamp(v, 0, 255));
  append(&b, 1);
}

void NetGame::send_packet(std::optional<int32_t> index) {
  // Nothing has been appended after the two index bytes.
  if (send_len_ < 3) return;
  // A packet addressed to the own player is discarded without being sent.
  if (index && *index == own_index_) {
    send_len_ = 2;
    return;
  }
  const int16_t own = int16_t(own_index_);
  send_[0] = uint8_t(own);
  send_[1] = uint8_t(uint16_t(own) >> 8);
  // Stays 0 without an index, and for an index that has no player.
  uint32_t to = 0;
  if (index && *index >= 0 && size_t(*index) < players_.size() && !players_[size_t(*index)].name.empty())
    to = players_[size_t(*index)].id;
  if (svc_ && own_exists_) svc_->send(own_id_, to, std::span<const uint8_t>(send_.data(), send_len_));
  // The packet is emptied whether or not it was sent.
  send_len_ = 2;
}

int NetGame::receive_packet() {
  if (!own_exists_ || !svc_) return -1;
  // Puts off the periodic read in tick(), as description changes also arrive here as system
  // messages.
  desc_timer_ = kDescPeriod;
  if (recv_.size() < kReceiveBuffer) recv_.resize(kReceiveBuffer);
  // Bounded: every round takes one message off a bounded queue.
  for (size_t round = 0; round < platform::net::kQueueMaxMessages + platform::net::kQueueMaxSystem + 2; ++round) {
    uint32_t from = 0;
    size_t size = 0;
    // One byte is held back for the zero written after the data.
    Result r = svc_->receive(own_id_, from, std::span<uint8_t>(recv_.data(), recv_.size() - 1), size);
    if (r == Result::BufferTooSmall) {
      // size now holds the length needed; the extra byte is again for the zero.
      recv_.resize(size + 1);
      r = svc_->receive(own_id_, from, std::span<uint8_t>(recv_.data(), recv_.size() - 1), size);
    }
    if (r != Result::Ok) break;
    // Sender 0 marks a system message, whose first four bytes give its type, low byte first. It is
    // handled here and the loop goes on to the next message.
    if (from == 0) {
      uint32_t type = 0;
      if (size >= 4) type = uint32_t(recv_[0]) | uint32_t(recv_[1]) << 8 | uint32_t(recv_[2]) << 16 | uint32_t(recv_[3]) << 24;
      switch (type) {
        case platform::net::kSysCreatePlayer:
        case platform::net::kSysDestroyPlayer:
        case platform::net::kSysDeleteFromGroup:
        case platform::net::kSysPlayerData:
        case platform::net::kSysPlayerName:
          // The list is not rebuilt here; the next call that needs it will do so.
          player_cache_ = 0;
          break;
        case platform::net::kSysHost:
          host_ = true;
          break;
        case platform::net::kSysSessionDesc:
          read_desc();
          break;
        default:
          break;
      }
      continue;
    }
    // A packet needs the two index bytes and at least one byte of data. A shorter one ends this
    // call.
    if (size < 3) {
      recv_len_ = 0;
      recv_pos_ = 0;
      return -1;
    }
    // The cast to int16_t restores a negative index: FF FF gives -1.
    const int sender = int16_t(uint16_t(recv_[0] | (recv_[1] << 8)));
    if (sender == own_index_) continue;
    recv_[size] = 0;
    recv_len_ = size;
    // Reading starts after the sender's index. recv_len_ counts those two bytes but not the added
    // zero.
    recv_pos_ = 2;
    return sender;
  }
  // The previous packet is gone too, so reads now give 0, false or an empty text.
  recv_len_ = 0;
  recv_pos_ = 0;
  return -1;
}

double NetGame::read_number() {
  uint8_t b[8] = {};
  // If fewer than 8 bytes are left, the missing high bytes count as zero and the position stops at
  // the end.
  const size_t n = recv_pos_ < recv_len_ ? std::min<size_t>(8, recv_len_ - recv_pos_) : 0;
  if (n) std::memcpy(b, recv_.data() + recv_pos_, n);
  recv_pos_ += n;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(b[i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::string NetGame::read_text() {
  if (recv_pos_ >= recv_len_) return {};
  const uint8_t* start = recv_.data() + recv_pos_;
  // The terminator put after the data guarantees a zero byte.
  const size_t n = strnlen(reinterpret_cast<const char*>(start), recv_len_ - recv_pos_);
  std::string t(reinterpret_cast<const char*>(start), n);
  // Steps over the terminator; the minimum keeps the position within the packet when the text ran
  // to its end without one.
  recv_pos_ = std::min(recv_pos_ + n + 1, recv_len_);
  return t;
}

bool NetGame::read_flag() { return read_byte() != 0; }

int NetGame::read_byte() {
  if (recv_pos_ >= recv_len_) return 0;
  return recv_[recv_pos_++];
}

// ---- ticks and teardown ----

void NetGame::tick() {
  // Counted even without a service, because a failed creation also starts this wait and
  // ensure_connections() does nothing until it is over.
  if (conn_retry_ > 0) --conn_retry_;
  if (!svc_) return;
  svc_->poll();
  if (player_cache_ > 0) --player_cache_;
  if (game_cache_ > 0) --game_cache_;
  // Reads the description again every 36 ticks unless receive_packet() restarts the count.
  if (--desc_timer_ <= 0) {
    if (!game_name_.empty()) read_desc();
    desc_timer_ = kDescPeriod;
  }
}

// Also run by the destructor. A second call finds no game and no service and changes nothing.
void NetGame::shutdown() {
  conn_index_ = -1;
  conn_name_.clear();
  release_service();
}

}  // namespace zk::net
