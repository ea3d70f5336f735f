// The elements of network games and of the IP address: exec routines over
// the runtime's one network game state, and the tick and teardown work.
#include <optional>
#include <string>

#include "compiler/routines.h"
#include "image/loader.h"
#include "net/ip_address.h"
#include "net/net_game.h"
#include "net/net_run.h"
#include "platform/codepage.h"
#include "platform/backend.h"
#include "values/text.h"
#include "values/text_operands.h"
#include "values/text_state.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_num;
using values::run_text;
using values::text_result;

// Without a zero byte, find gives npos and substr keeps the whole text.
std::string bytes_of(const Text& t) {
  std::string_view v = t.view();
  return std::string(v.substr(0, v.find('\0')));
}

// The three functions run later, when the game calls them. Settings are therefore read when a
// service is created, and the application id follows the title the program has at the time of each
// call.
net::NetGame make_game() {
  return net::NetGame(
      [] { return platform::backend().make_session_service(platform::net::net_config_from_settings()); },
      [] { return net::application_id(bytes_of(image::loaded_program().title)); },
      [](std::string_view s) {
        std::string u(s);
        const int cp = text_state().code_page;
        // The cast to uint8_t keeps bytes above 0x7F from being passed on as negative values where
        // char is signed.
        for (char& c : u) c = char(platform::to_upper_byte(uint8_t(c), cp));
        return u;
      });
}

net::NetGame& game() {
  // Built on the first call. reset() assigns into this same object, so a reference to it stays
  // valid.
  static net::NetGame g = make_game();
  return g;
}

net::IpAddress make_ip() {
  return net::IpAddress([] { return platform::backend().host_name(); },
                        [](const std::string& name) { return platform::backend().resolve_ipv4(name); });
}

net::IpAddress& ip() {
  static net::IpAddress a = make_ip();
  return a;
}

void put(void* holder, const std::string& s) { text_result(holder) = Text(std::string_view(s)); }

void connect_list(void* h) { put(h, game().connect_list()); }
void connect_get(void* h) { put(h, game().connect_name()); }
void connect_set() { game().connect(bytes_of(run_text())); }
void game_list(void* h) { put(h, game().game_list()); }
void game_get(void* h) { put(h, game().game_name()); }
void game_set() { game().game(bytes_of(run_text())); }
void player_list(void* h) { put(h, game().player_list()); }
void player_get(void* h) { put(h, game().player_name()); }
void player_set() { game().player(bytes_of(run_text())); }

// K is a template argument because the routine table takes plain functions without parameters, so
// the number has to be part of the function itself.
template <int K>
long double num_get() { return game().game_num(K); }
template <int K>
void num_set() { game().set_game_num(K, interp::to_int_operand(run_num())); }
template <int K>
bool flag_get() { return game().game_flag(K); }
template <int K>
void flag_set() { game().set_game_flag(K, run_flag()); }

bool host_get() { return game().host(); }
long double max_get() { return game().player_max(); }
void max_set() { game().set_player_max(interp::to_int_operand(run_num())); }
long double index_get() { return game().player_index(); }

// A nonzero op1 means that a player index follows as an operand. It has to be run here, before
// sending; without it the game receives an empty optional and not some reserved index.
void packet_send() {
  std::optional<int32_t> index;
  if (interp::self().op1 != 0) index = interp::to_int_operand(run_num());
  game().send_packet(index);
}
// Gives the sender's player index, or -1 when no packet was taken.
long double packet_receive() { return game().receive_packet(); }

void datan_put() { game().append_number(double(run_num())); }
long double datan_get() { return game().read_number(); }
void datat_put() { game().append_text(bytes_of(run_text())); }
void datat_get(void* h) { put(h, game().read_text()); }
void datal_put() { game().append_flag(run_flag()); }
bool datal_get() { return game().read_flag(); }
void datab_put() { game().append_byte(interp::to_int_operand(run_num())); }
long double datab_get() { return game().read_byte(); }

void ip_address(void* h) { put(h, ip().text()); }

using namespace routines;

// Game number k and game flag k.
#define ZK_GAME_WORD(K)                                          \
  set_get(code::game_num##K, num_set<K>, num_get<K>),            \
  set_get(code::game_flag##K, flag_set<K>, flag_get<K>)

// A text, number or flag entry has only a reading routine. A set_get entry pairs the command with
// the value routine of the same element, command first.
const RoutineEntry kNet[] = {
    text(code::connect_list, connect_list),
    set_get(code::connect_act, Kind::Text, connect_set, connect_get),
    text(code::game_list, game_list),
    set_get(code::game_act, Kind::Text, game_set, game_get),
    text(code::player_list, player_list),
    set_get(code::player_act, Kind::Text, player_set, player_get),
    ZK_GAME_WORD(1), ZK_GAME_WORD(2), ZK_GAME_WORD(3), ZK_GAME_WORD(4),
    ZK_GAME_WORD(5), ZK_GAME_WORD(6), ZK_GAME_WORD(7), ZK_GAME_WORD(8),
    flag(code::game_host, host_get),
    set_get(code::player_max, max_set, max_get),
    number(code::player_index, index_get),
    set_get(code::game_packet, packet_send, packet_receive),
    set_get(code::game_datan, datan_put, datan_get),
    set_get(code::game_datat, Kind::Text, datat_put, datat_get),
    set_get(code::game_datal, datal_put, datal_get),
    set_get(code::game_datab, datab_put, datab_get),
    text(code::ip_address, ip_address),
};
#undef ZK_GAME_WORD

}  // namespace

std::span<const RoutineEntry> net_routines() { return kNet; }

namespace net {

// The first tick may build both objects, but this opens no session service: the game's own tick
// does little until a connection call has created one.
void tick() {
  game().tick();
  ip().tick();
}

void teardown() { game().shutdown(); }

// The shutdown comes first because move assignment would just replace the members, without
// removing the player or closing the session. The new objects start with default game numbers, an
// empty packet and no cached address.
void reset() {
  game().shutdown();
  game() = make_game();
  ip() = make_ip();
}

}  // namespace net

}  // namespace zk
