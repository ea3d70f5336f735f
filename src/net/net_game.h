// Network games between copies of one program: the connection (provider),
// the game (session) with its eight game numbers and flags and its player
// maximum, the players by index, and the packet being built and the packet
// received. Names are texts in the program's code page; everything runs on
// the interpreter's thread over a session service of src/platform.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net_session.h"

namespace zk::net {

using platform::net::Guid;
using platform::net::SessionService;

// The 16-byte application identifier of a program whose window title is
// `title`: "Zirk", the title's bytes summed into bytes 4..9 in turn, then
// 00 C0 6C 47 06 65.
Guid application_id(std::string_view title);

// Trims leading and trailing spaces.
std::string trim_spaces(std::string_view s);
// A name that must differ from every name in `listed`: "#" for an empty
// name; a taken name loses its trailing spaces, tabs and digits and gets
// " 2", " 3", ... until it is free.
std::string unique_name(std::string name, const std::vector<std::string>& listed);

inline constexpr int kMaxPlayerIndex = 1024;

class NetGame {
 public:
  using Factory = std::function<std::unique_ptr<SessionService>()>;
  using AppId = std::function<Guid()>;
  // Upper-cases a name as the platform does (the program's code page).
  using Upper = std::function<std::string(std::string_view)>;

  NetGame(Factory factory, AppId app_id, Upper upper);
  ~NetGame();
  NetGame(NetGame&&) = default;
  NetGame& operator=(NetGame&&) = default;

  // Connections.
  std::string connect_list();
  const std::string& connect_name() const { return conn_name_; }
  void connect(std::string_view name);

  // Games.
  std::string game_list();
  const std::string& game_name() const { return game_name_; }
  void game(std::string_view name);
  bool host() const { return host_; }

  // Game parameters: k = 1..8.
  double game_num(int k) const;
  void set_game_num(int k, int32_t value);
  bool game_flag(int k) const;
  void set_game_flag(int k, bool value);
  double player_max() const { return double(player_max_); }
  void set_player_max(int32_t value);

  // Players.
  std::string player_list();
  const std::string& player_name() const { return own_name_; }
  void player(std::string_view name);
  int player_index() const { return own_exists_ ? own_index_ : -1; }

  // Packets.
  void append_number(double v);
  void append_text(std::string_view t);
  void append_flag(bool v);
  void append_byte(int32_t v);
  void send_packet(std::optional<int32_t> index);
  int receive_packet();
  double read_number();
  std::string read_text();
  bool read_flag();
  int read_byte();

  // One runtime tick.
  void tick();
  // Leaves the game and releases the service (teardown).
  void shutdown();

  // For tests.
  SessionService* service() { return svc_.get(); }
  size_t send_length() const { return send_len_; }
  size_t received_length() const { return recv_len_; }

 private:
  struct Slot {
    std::string name;
    uint32_t id = 0;
  };

  bool ensure_service();
  void ensure_connections();
  void close_connection();
  void release_service();
  void leave_game();
  void refresh_players();
  void read_desc();
  void apply_params(const std::array<uint16_t, 8>& w, uint32_t max);
  std::array<uint32_t, 4> words(const std::array<uint16_t, 8>& w) const;
  void set_words(const std::array<uint32_t, 4>& u);
  int first_free_index() const;
  void append(const void* p, size_t n);

  Factory factory_;
  AppId app_id_;
  Upper upper_;
  std::unique_ptr<SessionService> svc_;

  // connections
  std::vector<std::string> conn_names_;
  std::vector<std::vector<uint8_t>> conn_data_;
  int conn_index_ = -1;
  std::string conn_name_;
  int conn_retry_ = 0;

  // games
  std::vector<std::string> game_names_;
  std::vector<Guid> game_ids_;
  std::string game_list_text_;
  std::string game_name_;
  int game_index_ = -1;
  Guid game_id_{};
  bool host_ = false;
  int game_cache_ = 0;

  // parameters
  std::array<uint16_t, 8> w_;
  uint32_t player_max_ = 0;
  int desc_timer_ = 36;

  // players
  std::vector<Slot> players_;
  std::string player_list_text_;
  int player_count_ = 0;
  int player_cache_ = 0;

  // own player
  bool own_exists_ = false;
  uint32_t own_id_ = 0;
  int own_index_ = -1;
  std::string own_name_;

  // packets
  std::vector<uint8_t> send_;
  size_t send_len_ = 2;
  std::vector<uint8_t> recv_;
  size_t recv_len_ = 0;
  size_t recv_pos_ = 0;
};

}  // namespace zk::net
