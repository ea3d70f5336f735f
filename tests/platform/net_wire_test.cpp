/*
 * Pins down the wire format of the session, query and answer messages. Valid messages must survive
 * encoding and decoding unchanged, while cut, lengthened, foreign or contradictory ones must
 * decode to nothing. Most cases start from one valid sample snapshot and damage it, either as
 * bytes after encoding or as fields before it. The byte-level cases rely on the exact layout, so a
 * change of layout means changing their offsets too.
 */
#include "platform/net_wire.h"

#include <gtest/gtest.h>

namespace zk::platform::net {
namespace {

// A snapshot that keeps every rule the decoder checks. A player id holds its member in the upper
// 16 bits and a nonzero number in the lower: 0x20001 is number 1 of member 2. The next member id,
// 3, lies above both members.
Snapshot sample_snapshot() {
  Snapshot s;
  s.instance = Guid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  s.desc = Desc{"Race", 4, {0x40004000u, 1, 2, 0xFFFFFFFFu}, kDescMigrateHost};
  s.host_member = 1;
  s.next_member = 3;
  s.members = {{1, 0x0100007F, 4000}, {2, 0x0200007F, 4001}};
  s.players = {{0x10001, 0, "Anna"}, {0x20001, 1, "Anna 2"}};
  return s;
}

TEST(NetWire, EveryMessageReadsBackAsWritten) {
  const Snapshot s = sample_snapshot();
  const JoinMsg j{s.instance, Guid{9}, 2, {{0x20001, 1, "Bob"}}};
  // Zero bytes at the start and end of the payload show that its length is carried, not found by a
  // terminator.
  const SendMsg m{0x10001, 0, {0, 0, 'h', 'i', 0}};
  std::optional<SessionMsg> d;

  d = decode_session(encode_snapshot(s));
  // Stops the test on an empty result, which the lines below would otherwise dereference.
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, MsgType::Snapshot);
  EXPECT_EQ(d->snapshot, s);

  d = decode_session(encode_join(j));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->join, j);

  d = decode_session(encode_welcome(WelcomeMsg{2, s}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->welcome.member, 2u);
  EXPECT_EQ(d->welcome.snapshot, s);

  d = decode_session(encode_send(m));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->send, m);

  d = decode_session(encode_refused(RefuseReason::Full));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->reason, RefuseReason::Full);

  const PlayerRec p{0x20002, 7, "Eve"};
  for (MsgType t : {MsgType::PlayerAdd, MsgType::PlayerName, MsgType::PlayerData, MsgType::PlayerDel}) {
    d = decode_session(encode_player(t, p));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, t);
    EXPECT_EQ(d->player.id, p.id);
  }
  // Only the add message is held to the whole record; for the other three the loop compares just
  // type and id.
  EXPECT_EQ(decode_session(encode_player(MsgType::PlayerAdd, p))->player, p);

  const Query q{s.instance, 77};
  // An empty optional never equals a value, so this also fails when decoding does.
  EXPECT_EQ(decode_query(encode_query(q)), q);
  const Answer a{77, s.instance, Guid{3}, 4000, 2, s.desc};
  EXPECT_EQ(decode_answer(encode_answer(a)), a);
}

TEST(NetWire, CutOrLengthenedMessagesAreRefused) {
  const Snapshot s = sample_snapshot();
  const std::vector<std::vector<uint8_t>> messages = {
      encode_snapshot(s), encode_welcome(WelcomeMsg{2, s}), encode_join(JoinMsg{s.instance, s.instance, 0, s.players}),
      encode_player(MsgType::PlayerAdd, s.players[0]), encode_refused(RefuseReason::Retry)};
  for (const auto& full : messages) {
    // Tries every proper prefix, from no bytes at all to one byte short.
    for (size_t n = 0; n < full.size(); ++n)
      EXPECT_FALSE(decode_session(std::span(full.data(), n))) << int(full[0]) << " cut to " << n;
    std::vector<uint8_t> longer = full;
    longer.push_back(0);
    // A decoder must use up the message exactly; leftover bytes are an error.
    EXPECT_FALSE(decode_session(longer)) << int(full[0]) << " with a byte more";
  }
  const auto q = encode_query(Query{s.instance, 1});
  const auto a = encode_answer(Answer{1, s.instance, s.instance, 4000, 0, s.desc});
  for (size_t n = 0; n < q.size(); ++n) EXPECT_FALSE(decode_query(std::span(q.data(), n)));
  for (size_t n = 0; n < a.size(); ++n) EXPECT_FALSE(decode_answer(std::span(a.data(), n)));
}

TEST(NetWire, ForeignVersionsTypesAndCountsAreRefused) {
  const Snapshot s = sample_snapshot();
  auto q = encode_query(Query{s.instance, 1});
  // In a query the version is the fourth byte; in the join message below it is the second, right
  // after the type.
  q[3] = kWireVersion + 1;
  EXPECT_FALSE(decode_query(q));
  q = encode_query(Query{s.instance, 1});
  q[0] = 'X';
  EXPECT_FALSE(decode_query(q));
  // An answer is not a query.
  EXPECT_FALSE(decode_query(encode_answer(Answer{1, s.instance, s.instance, 4000, 0, s.desc})));
  auto j = encode_join(JoinMsg{s.instance, s.instance, 0, {}});
  j[1] = kWireVersion + 1;
  EXPECT_FALSE(decode_session(j));
  EXPECT_FALSE(decode_session(std::vector<uint8_t>{0}));
  EXPECT_FALSE(decode_session(std::vector<uint8_t>{99, 0, 0}));
  EXPECT_FALSE(decode_session(std::vector<uint8_t>{uint8_t(MsgType::Refused), 9}));
  // A player count larger than the bytes could hold, and one over the limit.
  std::vector<uint8_t> big = {uint8_t(MsgType::Join), kWireVersion};
  // Type and version, two 16-byte ids and a 4-byte member make 38 bytes. The count that follows,
  // low byte first, claims 255 players, and none are there.
  big.resize(2 + 16 + 16 + 4, 0);
  big.push_back(0xFF);
  big.push_back(0x00);
  EXPECT_FALSE(decode_session(big));
  JoinMsg many{s.instance, s.instance, 0, {}};
  for (uint32_t i = 1; i <= kMaxPlayersPerMember + 1; ++i) many.players.push_back({i, 0, "p"});
  EXPECT_FALSE(decode_session(encode_join(many)));
  // A name longer than the limit.
  std::vector<uint8_t> name = {uint8_t(MsgType::PlayerName), 1, 0, 1, 0};
  name.push_back(uint8_t((kMaxName + 1) & 0xFF));
  name.push_back(uint8_t((kMaxName + 1) >> 8));
  // All the announced characters are present, so the name is refused for its length and not as a
  // cut message.
  name.resize(name.size() + kMaxName + 1, 'a');
  EXPECT_FALSE(decode_session(name));
}

TEST(NetWire, InconsistentSnapshotsAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(Snapshot&);
  } cases[] = {
      {"player of an unknown member", [](Snapshot& s) { s.players[1].id = 0x50001; }},
      {"two players with one id", [](Snapshot& s) { s.players[1].id = s.players[0].id; }},
      {"player number 0", [](Snapshot& s) { s.players[0].id = 0x10000; }},
      {"host not a member", [](Snapshot& s) { s.host_member = 7; }},
      {"member 0", [](Snapshot& s) { s.members[0].id = 0; }},
      {"member id not below the next", [](Snapshot& s) { s.next_member = 2; }},
      {"a member twice", [](Snapshot& s) { s.members[1].id = 1; }},
  };
  // Each case spoils a fresh copy, but may break more than one rule: with the first member's id
  // set to 0, host 1 is no longer a member either.
  for (const Case& c : cases) {
    Snapshot s = sample_snapshot();
    c.spoil(s);
    EXPECT_FALSE(decode_session(encode_snapshot(s))) << c.what;
    // A welcome carries a snapshot too and must apply the same rules.
    EXPECT_FALSE(decode_session(encode_welcome(WelcomeMsg{2, s}))) << c.what;
  }
  // The unspoiled sample passes, so the refusals above come from the spoiling.
  EXPECT_TRUE(snapshot_valid(sample_snapshot()));
}

}  // namespace
}  // namespace zk::platform::net
