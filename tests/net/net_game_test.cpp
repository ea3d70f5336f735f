/*
 * Tests the network game from its plain functions up to whole copies talking over loopback. Names,
 * connection choice and the cached address run without a network, on functions and services passed
 * in by the test, with time advanced by calling tick. The loopback cases follow the order the game
 * needs: connect, then game, then player, then packets. A change made in one copy reaches another
 * only while the copies are ticked, so expectations about the other side wait inside until, which
 * ticks them all.
 */
#include "net/net_game.h"

#include <gtest/gtest.h>

#include <cstring>

#include "net/ip_address.h"
#include "net_fixture.h"

namespace zk::net {
namespace {

using platform::net::Desc;
using platform::net::PlayerInfo;
using platform::net::Provider;
using platform::net::Result;
using platform::net::SessionInfo;

TEST(NetNames, ApplicationIdentifierSumsTheTitleIntoSixBytes) {
  const Guid empty = application_id("");
  // Bytes 4 to 9 hold the sums and are zero for an empty title; the others are the same for every
  // title.
  const Guid expect_empty{'Z', 'i', 'r', 'k', 0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0x6C, 0x47, 0x06, 0x65};
  EXPECT_EQ(empty, expect_empty);
  // Eight bytes: the seventh and eighth go to bytes 4 and 5 again, modulo 256.
  const Guid g = application_id(std::string("\x80\x01\x02\x03\x04\x05\x90\x10", 8));
  // 0x80 + 0x90 is 0x110, of which the byte keeps 0x10. The cast cuts the expected value in the
  // same way, as the sum itself is an int.
  EXPECT_EQ(g[4], uint8_t(0x80 + 0x90));
  EXPECT_EQ(g[5], uint8_t(0x01 + 0x10));
  EXPECT_EQ(g[6], 0x02);
  EXPECT_EQ(g[9], 0x05);
  EXPECT_EQ(g[10], 0x00);
  EXPECT_NE(application_id("Chat"), application_id("Chess"));
}

TEST(NetNames, UniqueNames) {
  // A name that is not listed stays as it is. Otherwise its trailing number is cut off and
  // counting starts at 2, not at the old number: "Anna\t7" becomes "Anna", 2 is taken, so the
  // result is "Anna 3". If nothing is left, as for "42", "#" stands in for the name.
  struct Case {
    const char* name;
    std::vector<std::string> listed;
    const char* expect;
  } cases[] = {
      {"Race", {}, "Race"},
      {"Race", {"Race"}, "Race 2"},
      {"Race", {"Race", "Race 2"}, "Race 3"},
      {"Anna 2", {"Anna 2"}, "Anna 3"},
      {"Anna\t7", {"Anna\t7", "Anna 2"}, "Anna 3"},
      {"", {}, "#"},
      {"", {"#"}, "# 2"},
      {"42", {"42"}, "# 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_name(c.name, c.listed), c.expect) << c.name;
  EXPECT_EQ(trim_spaces("  a b  "), "a b");
  EXPECT_EQ(trim_spaces("   "), "");
}

// A service that only offers providers: for the choice of a connection.
class ProviderList final : public platform::net::SessionService {
 public:
  // The counter belongs to the test, because the game owns the service and the test has no other
  // way to look into it.
  explicit ProviderList(std::vector<std::string> names, int* inits) : names_(std::move(names)), inits_(inits) {}
  std::vector<Provider> enum_connections(const Guid&) override {
    std::vector<Provider> v;
    // The position serves as the connection data, which keeps providers with equal names distinct.
    for (size_t i = 0; i < names_.size(); ++i) v.push_back(Provider{names_[i], "", {uint8_t(i)}});
    return v;
  }
  Result init_connection(std::span<const uint8_t>) override {
    ++*inits_;
    return Result::Ok;
  }
  // From here on the operations fail or report nothing, so a game on this service gets no further
  // than its connection.
  Result enum_sessions(const Guid&, bool, std::vector<SessionInfo>&) override { return Result::Failed; }
  Result create_session(const Guid&, const Desc&, Guid&) override { return Result::Failed; }
  Result join_session(const Guid&, const Guid&) override { return Result::Failed; }
  Result get_desc(Desc&) override { return Result::Failed; }
  Result set_desc(const Desc&) override { return Result::Failed; }
  void close_session() override {}
  bool is_host() const override { return false; }
  Result create_player(const std::string&, uint32_t, uint32_t&) override { return Result::Failed; }
  Result destroy_player(uint32_t) override { return Result::Failed; }
  Result set_player_name(uint32_t, const std::string&) override { return Result::Failed; }
  Result set_player_data(uint32_t, uint32_t) override { return Result::Failed; }
  Result get_player_data(uint32_t, uint32_t&) override { return Result::Failed; }
  Result enum_players(std::vector<PlayerInfo>&) override { return Result::Failed; }
  Result send(uint32_t, uint32_t, std::span<const uint8_t>) override { return Result::Failed; }
  Result receive(uint32_t, uint32_t&, std::span<uint8_t>, size_t&) override { return Result::NoMessage; }
  void poll() override {}

 private:
  std::vector<std::string> names_;
  int* inits_;
};

// Upper-casing of code page 1250 for the letters the names below use.
std::string upper_1250(std::string_view s) {
  std::string u = test::ascii_upper(s);
  for (char& c : u) {
    // The cast matters where char is signed: there the byte 0xE9 is negative and would never equal
    // the constant.
    if (uint8_t(c) == 0xE9) c = char(0xC9);  // é
    if (uint8_t(c) == 0xF8) c = char(0xD8);  // ř
    if (uint8_t(c) == 0xED) c = char(0xCD);  // í
  }
  return u;
}

TEST(NetConnections, ChoiceByNameUpperCaseAndKeyword) {
  // The names hold surrounding spaces, a duplicate and an empty entry. The list must show them
  // trimmed, numbered as "Modem Connection 2" and as "#", and those shown names can then be asked
  // for.
  const std::vector<std::string> names = {"IPX Connection", "  Internet TCP/IP Connection ", "Modem Connection",
                                          "Serial Connection", "Modem Connection", ""};
  // A listed name is accepted in either case. Failing that, a keyword inside the asked text
  // decides, so "my ipx" finds the IPX entry and "modem" the first of the two modems. Text without
  // a keyword, or no text, chooses nothing.
  struct Case {
    const char* asked;
    const char* chosen;
  } cases[] = {
      {"Serial Connection", "Serial Connection"},
      {"serial connection", "Serial Connection"},
      {"tcp", "Internet TCP/IP Connection"},
      {"  TCP  ", "Internet TCP/IP Connection"},
      {"my ipx", "IPX Connection"},
      {"modem", "Modem Connection"},
      {"Modem Connection 2", "Modem Connection 2"},
      {"P\xF8\xEDm\xE9 s\xE9riov\xE9 spojen\xED", "Serial Connection"},  // Czech, upper-cased holds SÉRIOV
      {"#", "#"},
      {"token ring", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    int inits = 0;
    // The service is made through a callback that refers to the counter, so the counter is
    // declared first and outlives the game.
    NetGame g([&] { return std::make_unique<ProviderList>(names, &inits); }, [] { return Guid{}; }, upper_1250);
    EXPECT_EQ(g.connect_list(),
              "IPX Connection\r\nInternet TCP/IP Connection\r\nModem Connection\r\nSerial Connection\r\n"
              "Modem Connection 2\r\n#\r\n");
    g.connect(c.asked);
    EXPECT_EQ(g.connect_name(), c.chosen) << c.asked;
    // An empty expected name means that nothing was chosen, and then no initialisation may have
    // been tried either.
    EXPECT_EQ(inits, *c.chosen ? 1 : 0) << c.asked;
    // The same connection again is not initialised again.
    g.connect(c.asked);
    EXPECT_EQ(inits, *c.chosen ? 1 : 0) << c.asked;
  }
}

TEST(NetConnections, AnEmptyProviderListIsAskedAgainOnlyAfter36Ticks) {
  int made = 0;
  NetGame g([&]() -> std::unique_ptr<platform::net::SessionService> {
    // Counts how often the game asks for a service; returning null makes each attempt end with an
    // empty list.
    ++made;
    return nullptr;
  }, [] { return Guid{}; }, test::ascii_upper);
  EXPECT_EQ(g.connect_list(), "");
  EXPECT_EQ(made, 1);
  // Asking on each of the 35 ticks must neither make a new attempt nor restart the wait, so the
  // next tick, the 36th, is enough for one.
  for (int i = 0; i < 35; ++i) {
    g.tick();
    g.connect_list();
  }
  EXPECT_EQ(made, 1);
  g.tick();
  g.connect_list();
  EXPECT_EQ(made, 2);
}

TEST(NetIpAddress, CachedFor54TicksWithTheLastKnownTextOnFailure) {
  int lookups = 0;
  std::optional<std::string> answer = "192.0.2.7";
  // The first function gives the machine's name and the second turns it into an address; either
  // may fail by returning no value.
  IpAddress ip([&] { ++lookups; return std::optional<std::string>("box"); },
               [&](const std::string& name) {
                 EXPECT_EQ(name, "box");
                 return answer;
               });
  EXPECT_EQ(ip.text(), "192.0.2.7");
  // The new answer must stay unseen until the cached text expires, which tells a cached read from
  // a fresh lookup.
  answer = "192.0.2.8";
  EXPECT_EQ(ip.text(), "192.0.2.7");
  // After 53 ticks the text is still the cached one; the single tick below makes 54 and allows the
  // second lookup.
  for (int i = 0; i < 53; ++i) ip.tick();
  EXPECT_EQ(ip.text(), "192.0.2.7");
  EXPECT_EQ(lookups, 1);
  ip.tick();
  EXPECT_EQ(ip.text(), "192.0.2.8");
  EXPECT_EQ(lookups, 2);
  // The lookup now fails once the cache expires, and the last good text is kept.
  answer.reset();
  for (int i = 0; i < 54; ++i) ip.tick();
  EXPECT_EQ(ip.text(), "192.0.2.8");
  // Without a machine name there is nothing to resolve and no earlier text, so the all-zero
  // address is given and the "x" never appears.
  IpAddress none([] { return std::optional<std::string>(); }, [](const std::string&) { return std::optional<std::string>("x"); });
  EXPECT_EQ(none.text(), "0.0.0.0");
}

// ---- copies over loopback ----

TEST(NetGameLoopback, PacketsWithoutAGameOrPlayer) {
  test::Copies copies;
  NetGame& a = copies.add();
  EXPECT_EQ(a.game_list(), "");  // no connection
  a.connect("TCP");
  EXPECT_EQ(a.connect_name(), "TCP/IP");
  a.append_number(1);
  // Two is the length of a packet without items, so an unchanged 2 shows that the number was
  // refused.
  EXPECT_EQ(a.send_length(), 2u);  // no own player: nothing is appended
  EXPECT_EQ(a.receive_packet(), -1);
  EXPECT_EQ(a.player_index(), -1);
  a.player("Anna");  // no game: no player
  EXPECT_EQ(a.player_name(), "");
  a.set_game_num(1, 5);  // no game: not set
  EXPECT_EQ(a.game_num(1), 0);
}

// Starts each test with a host that has created "Race" and a guest that has joined it, neither
// with a player yet. An assertion that fails in SetUp keeps the test body from running.
struct TwoCopies : ::testing::Test {
  test::Copies copies;
  NetGame* host = nullptr;
  NetGame* guest = nullptr;

  void SetUp() override {
    host = &copies.add();
    guest = &copies.add();
    host->connect("tcp");
    guest->connect("TCP/IP");
    host->game("Race");
    ASSERT_EQ(host->game_name(), "Race");
    ASSERT_TRUE(host->host());
    // The guest must have listed the game before asking for it: a name it has not seen would
    // create a second session instead of joining this one.
    ASSERT_TRUE(copies.sees_game(*guest, "Race"));
    guest->game("Race");
    ASSERT_EQ(guest->game_name(), "Race");
    ASSERT_FALSE(guest->host());
  }

  // Waits until the copy passed in, host or guest, lists exactly these players. It takes packets
  // on the way and discards their sender, so call it before sending a packet whose contents are to
  // be checked.
  bool guest_sees_players(NetGame& g, const std::string& text) {
    return copies.until([&] {
      g.receive_packet();
      return g.player_list() == text;
    });
  }
};

TEST_F(TwoCopies, TheSecondAnnaBecomesAnna2) {
  host->player("Anna");
  EXPECT_EQ(host->player_name(), "Anna");
  EXPECT_EQ(host->player_index(), 0);
  ASSERT_TRUE(guest_sees_players(*guest, "Anna\r\n"));
  guest->player("Anna");
  // The guest has seen the host's "Anna" by now, which is why the wait comes first; the clash is
  // settled with the number 2.
  EXPECT_EQ(guest->player_name(), "Anna 2");
  EXPECT_EQ(guest->player_index(), 1);
  ASSERT_TRUE(guest_sees_players(*host, "Anna\r\nAnna 2\r\n"));
  // Renaming to the own name changes nothing; to a free name renames.
  guest->player("Bob");
  EXPECT_EQ(guest->player_name(), "Bob");
  ASSERT_TRUE(guest_sees_players(*host, "Anna\r\nBob\r\n"));
  // Dropping the own player frees its index for the others.
  guest->player("");
  EXPECT_EQ(guest->player_index(), -1);
  ASSERT_TRUE(guest_sees_players(*host, "Anna\r\n"));
}

TEST_F(TwoCopies, GameNumbersAreTheHostsAndLimited) {
  host->set_game_num(1, 20000);
  // Values are limited to -16384 to 16383 and do not wrap round.
  EXPECT_EQ(host->game_num(1), 16383);
  host->set_game_num(2, -20000);
  EXPECT_EQ(host->game_num(2), -16384);
  host->set_game_flag(2, true);
  EXPECT_TRUE(host->game_flag(2));
  EXPECT_EQ(host->game_num(2), -16384);  // the flag keeps the number
  host->set_game_num(8, 77);
  // Number 3 was never set and reads as 0, although a higher one has been set.
  EXPECT_EQ(host->game_num(3), 0);
  guest->player("Guest");
  // The host's values arrive with some delay, so all three are awaited together before the rest is
  // compared.
  ASSERT_TRUE(copies.until([&] {
    guest->receive_packet();
    return guest->game_num(1) == 16383 && guest->game_flag(2) && guest->game_num(8) == 77;
  }));
  EXPECT_EQ(guest->game_num(2), -16384);
  // A guest cannot change them.
  guest->set_game_num(1, 5);
  guest->set_game_flag(1, true);
  guest->set_player_max(3);
  EXPECT_EQ(guest->game_num(1), 16383);
  EXPECT_FALSE(guest->game_flag(1));
  EXPECT_EQ(guest->player_max(), 0);
  // The condition never holds, so this only runs ticks for 0.3 seconds, giving a change wrongly
  // sent by the guest time to reach the host before the checks below.
  copies.until([] { return false; }, 0.3);
  EXPECT_EQ(host->game_num(1), 16383);
  EXPECT_FALSE(host->game_flag(1));
}

TEST_F(TwoCopies, PlayerMaximumRules) {
  host->player("Host");
  guest->player("Guest");
  ASSERT_TRUE(guest_sees_players(*host, "Host\r\nGuest\r\n"));
  // 0 means no maximum, and negative values or those from 1048576 up become 0 as well. 1 is raised
  // to 2, and the rest are kept. The final 3 shows that a refused value does not block later ones.
  struct Case {
    int32_t set;
    double expect;
  } cases[] = {{0, 0}, {1, 2}, {5, 5}, {-1, 0}, {1048575, 1048575}, {1048576, 0}, {3, 3}};
  for (const Case& c : cases) {
    host->set_player_max(c.set);
    EXPECT_EQ(host->player_max(), c.expect) << c.set;
  }
  // With the maximum reached, a third copy cannot join.
  host->set_player_max(2);
  NetGame& third = copies.add();
  third.connect("TCP");
  // A full game is still listed, so the empty name below comes from the refused join and not from
  // a game that was never found. No second "Race" is created in its place.
  ASSERT_TRUE(copies.sees_game(third, "Race"));
  third.game("Race");
  EXPECT_EQ(third.game_name(), "");
}

TEST_F(TwoCopies, PacketsBothWaysToOneAndToAll) {
  host->player("Host");
  guest->player("Guest");
  ASSERT_TRUE(guest_sees_players(*host, "Host\r\nGuest\r\n"));
  ASSERT_TRUE(guest_sees_players(*guest, "Host\r\nGuest\r\n"));
  // An empty packet is not sent; one to the own index is dropped.
  host->send_packet(1);
  // The host has index 0, so this packet is addressed to itself. It is dropped, but the buffer is
  // emptied all the same, and "self" cannot slip into the next packet.
  host->append_text("self");
  host->send_packet(0);
  EXPECT_EQ(host->send_length(), 2u);
  // To the guest by index, with every kind of item.
  host->append_number(-2.5);
  host->append_text("hello");
  host->append_flag(true);
  // Bytes are limited to 0 to 255: 300 is read back as 255 and the -4 below as 0.
  host->append_byte(300);
  host->append_byte(-4);
  host->send_packet(1);
  int from = -1;
  // The result is kept in a variable outside the condition, because it is the sender's index and
  // the call that returns it also takes the packet.
  ASSERT_TRUE(copies.until([&] { return (from = guest->receive_packet()) >= 0; }));
  EXPECT_EQ(from, 0);
  // Items must be read in the order in which they were appended.
  EXPECT_EQ(guest->read_number(), -2.5);
  EXPECT_EQ(guest->read_text(), "hello");
  EXPECT_TRUE(guest->read_flag());
  EXPECT_EQ(guest->read_byte(), 255);
  EXPECT_EQ(guest->read_byte(), 0);
  // Past the end: zeros and empty texts.
  EXPECT_EQ(guest->read_number(), 0);
  EXPECT_EQ(guest->read_text(), "");
  EXPECT_FALSE(guest->read_flag());
  // The way back, to an index without a player: it goes to all.
  guest->append_text("back");
  guest->append_number(7);
  // No player has index 9, and such a packet goes to everyone instead of being lost.
  guest->send_packet(9);
  ASSERT_TRUE(copies.until([&] { return (from = host->receive_packet()) >= 0; }));
  EXPECT_EQ(from, 1);
  EXPECT_EQ(host->read_text(), "back");
  EXPECT_EQ(host->read_number(), 7);
  // A number cut by the end of the packet keeps the bytes that are there.
  guest->append_text("x");
  guest->append_byte(0x40);
  // Leaving the index out also addresses all players.
  guest->send_packet(std::nullopt);
  ASSERT_TRUE(copies.until([&] { return (from = host->receive_packet()) >= 0; }));
  EXPECT_EQ(host->read_text(), "x");
  // The number needs eight bytes but only 0x40 is left, so the other seven count as zero. The
  // expected double is built from the same bits.
  const uint64_t bits = 0x40;  // one byte left: the lowest byte of the double
  double cut;
  memcpy(&cut, &bits, 8);
  EXPECT_EQ(host->read_number(), cut);
  // Nothing further is waiting, so none of the packets came twice.
  EXPECT_EQ(host->receive_packet(), -1);
}

TEST_F(TwoCopies, TheGuestTakesOverWhenTheHostLeaves) {
  host->set_game_num(3, 1234);
  host->player("Host");
  guest->player("Guest");
  ASSERT_TRUE(guest_sees_players(*guest, "Host\r\nGuest\r\n"));
  // The guest must hold the number before the host goes; afterwards nobody else could supply it.
  ASSERT_TRUE(copies.until([&] {
    guest->receive_packet();
    return guest->game_num(3) == 1234;
  }));
  // Destroys the host's game, which ends its part in the session.
  copies.remove(*host);
  ASSERT_TRUE(copies.until([&] {
    guest->receive_packet();
    return guest->host();
  }, 15));
  // The departed host leaves an empty line at index 0, so that the guest keeps index 1.
  ASSERT_TRUE(guest_sees_players(*guest, "\r\nGuest\r\n"));
  EXPECT_EQ(guest->game_num(3), 1234);
  // The new host now decides the parameters and is found by others.
  guest->set_game_num(3, 99);
  EXPECT_EQ(guest->game_num(3), 99);
  NetGame& late = copies.add();
  late.connect("TCP");
  ASSERT_TRUE(copies.sees_game(late, "Race"));
  late.game("Race");
  ASSERT_EQ(late.game_name(), "Race");
  // Read straight after joining, without a wait: the parameters come with the join itself.
  EXPECT_EQ(late.game_num(3), 99);
  late.player("Late");
  // The index freed by the old host is given out again, before a new one past the guest's.
  EXPECT_EQ(late.player_index(), 0);
}

TEST(NetGameLoopback, SessionsNamedAlikeAndUnnamedAreListedApart) {
  test::Copies copies;
  NetGame& a = copies.add();
  NetGame& b = copies.add();
  NetGame& viewer = copies.add();
  for (NetGame* g : {&a, &b, &viewer}) g->connect("TCP");
  a.game("Race");
  b.game("Race");  // b has not listed the games: it creates a second Race
  // b keeps the plain name for itself; the number that tells the two apart is added only in the
  // viewer's list.
  ASSERT_EQ(b.game_name(), "Race");
  // An unnamed session (the service allows it; the elements cannot make one).
  auto unnamed = platform::net::make_udp_session_service(copies.config());
  const Guid app = application_id(copies.title());
  ASSERT_EQ(unnamed->init_connection(unnamed->enum_connections(app)[0].data), Result::Ok);
  Desc d;
  Guid id{};
  ASSERT_EQ(unnamed->create_session(app, d, id), Result::Ok);
  ASSERT_TRUE(copies.until([&] {
    // This service does not belong to the copies, so until does not drive it; without the poll
    // here it could not answer the viewer.
    unnamed->poll();
    const std::string l = viewer.game_list();
    // Only the length is compared, as the sessions may be listed in either order. The searches
    // below then find each line, and "Race" with its line end cannot match inside "Race 2".
    return l.size() == std::string("Race\r\nRace 2\r\n#\r\n").size();
  }));
  const std::string l = viewer.game_list();
  EXPECT_NE(l.find("Race\r\n"), std::string::npos);
  EXPECT_NE(l.find("Race 2\r\n"), std::string::npos);
  EXPECT_NE(l.find("#\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zk::net
