/*
 * Drives the music player against a fake sequencer whose position moves only by hand, so the
 * timing is counted in ticks. A test plays, seeks, pauses or stops, lets advance() move the fake
 * and run the player's tick, then compares state() with the fake's log and flags. The player's
 * functions and the fake are both global, so the fixture installs a fresh fake before each test.
 */
#include "sound/music_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/run_loop.h"

namespace zk {
namespace {

// A piece of 1000 ms: one note of 192 ticks at the default tempo.
const std::vector<uint8_t> kPiece = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96,
                                     'M', 'T', 'r', 'k', 0, 0, 0, 13, 0x00, 0x90, 60, 100,
                                     0x81, 0x40, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};

// A sequencer that records what it is told and plays 55 ms a tick.
struct Fake {
  bool open_ok = true;
  bool play_ok = true;
  bool is_open = false;
  bool playing = false;
  int32_t pos = 0;
  int32_t end = 1000;  // where the position stops advancing
  // Each logged call ends in a space, so the expected strings do too. Reading the position logs
  // nothing.
  std::string log;
};
// Global because the functions in fake() capture nothing; assigning a new Fake resets what they
// act on.
Fake g_fake;

music::Sequencer fake() {
  return {[](const uint8_t*, int32_t) { g_fake.log += "open "; return g_fake.is_open = g_fake.open_ok; },
          [] { g_fake.log += "close "; g_fake.is_open = g_fake.playing = false; },
          [] { g_fake.log += "play "; return g_fake.playing = g_fake.play_ok; },
          [] { g_fake.log += "pause "; g_fake.playing = false; },
          [](int32_t ms) { g_fake.log += "seek" + std::to_string(ms) + " "; g_fake.pos = ms; },
          [] { return g_fake.pos; }};
}

void advance(int ticks) {
  for (int i = 0; i < ticks; ++i) {
    // The fake moves before the player looks, so each tick sees the new position. The last step is
    // cut: 990 + 55 becomes 1000.
    if (g_fake.playing) g_fake.pos = std::min(g_fake.pos + 55, g_fake.end);
    music::tick();
  }
}

class MusicPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = Fake{};
    music::set_sequencer(fake());
  }
  Music piece = new_music(kPiece.data(), int32_t(kPiece.size()));
};

using music::state;

TEST_F(MusicPlayer, PlayTakesTheLengthFromTheTempoMapAndStopCloses) {
  EXPECT_EQ(state().length, 86400000);
  music::play(piece, false);
  EXPECT_TRUE(state().open);
  EXPECT_FALSE(state().paused);
  EXPECT_EQ(state().length, 1000);
  EXPECT_EQ(g_fake.log, "open play ");
  // Three ticks of 55 ms give 165.
  advance(3);
  EXPECT_EQ(state().position, 165);
  music::stop();
  EXPECT_FALSE(state().open);
  EXPECT_EQ(state().length, 86400000);
  EXPECT_EQ(state().position, 0);
  EXPECT_FALSE(g_fake.is_open);
}

TEST_F(MusicPlayer, APositionOrPauseBeforeThePlayIsWhereAndHowItStarts) {
  music::seek(30000);  // limited by the length while closed: one day
  EXPECT_EQ(state().position, 30000);
  music::set_pause(true);
  // Both settings made while closed must survive the open: 30000 is cut to 999, the last
  // millisecond of a piece of 1000, and no "play" is logged until the pause is lifted.
  music::play(piece, false);
  // Limited to the piece, and loaded paused.
  EXPECT_EQ(g_fake.log, "open seek999 ");
  EXPECT_TRUE(state().paused);
  music::toggle_pause();
  EXPECT_EQ(g_fake.log, "open seek999 play ");
}

TEST_F(MusicPlayer, PauseStopsAndResumeContinues) {
  music::play(piece, false);
  advance(2);
  music::set_pause(true);
  // Longer than the 73 stalled ticks that end a playing piece, so a stall counter running during
  // the pause would close it here.
  advance(100);  // paused: never taken for the end
  EXPECT_TRUE(state().open);
  EXPECT_EQ(state().position, 110);
  music::set_pause(false);
  // From 110 to 165 shows that the resume goes on from the old position.
  advance(1);
  EXPECT_EQ(state().position, 165);
}

TEST_F(MusicPlayer, SeekWhilePlayingPausesSeeksAndPlays) {
  music::play(piece, false);
  g_fake.log.clear();
  music::seek(-5);
  EXPECT_EQ(g_fake.log, "pause seek0 play ");
  g_fake.log.clear();
  music::seek(5000);
  EXPECT_EQ(g_fake.log, "pause seek999 play ");
}

TEST_F(MusicPlayer, TheEndClosesOrWithTheLoopPlaysFromTheStart) {
  struct Case {
    bool loop;
    bool notified;  // the sequencer says it finished, or the position stalls at the end
  } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
  for (const Case& c : cases) {
    // Each case needs its own fake, with position 0 and an empty log.
    SetUp();
    music::play(piece, c.loop);
    // 18 ticks reach 990 and the 19th is cut to 1000, so the position still changes on this tick
    // and the stall begins with the next.
    advance(19);  // at the end: 1000 ms
    if (c.notified) {
      music::ended();
      advance(1);
    } else {
      advance(72);
      EXPECT_TRUE(state().open) << c.loop << " ends only when the stall counter drops below 0";
      advance(1);
    }
    EXPECT_EQ(state().open, c.loop) << c.loop << c.notified;
    if (c.loop) {
      // The restart comes in the tick, after the fake has moved; a restart already made in ended()
      // would read 55 here.
      EXPECT_EQ(state().position, 0);
      EXPECT_FALSE(state().paused);
      EXPECT_TRUE(g_fake.playing);
    }
  }
}

TEST_F(MusicPlayer, OnlyTheOpenPiecesNotificationOfSuccessEndsIt) {
  music::play(piece, false);
  const int32_t first = state().device;
  ASSERT_NE(first, 0);
  music::stop();
  music::play(piece, false);
  const int32_t device = state().device;
  // A new number for each open is what lets a late notification from the closed piece be told
  // apart.
  EXPECT_NE(device, first);
  struct Case {
    const char* what;
    int32_t device, code;
    bool ends;
  } cases[] = {
      {"the piece closed before", first, kDeviceDoneSuccessful, false},
      {"another device", device + 100, kDeviceDoneSuccessful, false},
      {"a play that was cut short", device, kDeviceDoneAborted, false},
      {"this piece finished", device, kDeviceDoneSuccessful, true},
  };
  // The case that ends the piece comes last, as the others need it open. Four ticks reach only 220
  // ms, so a stall cannot be the cause.
  for (const Case& c : cases) {
    post_device_done(c.device, c.code);
    pump(false);  // the message handling hands it on
    advance(1);
    EXPECT_EQ(state().open, !c.ends) << c.what;
  }
}

TEST_F(MusicPlayer, FailuresWaitTheRetryDelay) {
  g_fake.open_ok = false;
  music::play(piece, false);
  EXPECT_FALSE(state().open);
  EXPECT_EQ(state().retry, 90);
  // Opening would work now, so the missing second "open" in the log can only come from the delay.
  g_fake.open_ok = true;
  music::play(piece, false);  // ignored during the delay
  EXPECT_EQ(g_fake.log, "open ");
  advance(91);
  music::play(piece, false);
  EXPECT_TRUE(state().open);
  // A play that fails leaves the piece paused and is tried again after the delay.
  music::stop();
  g_fake.play_ok = false;
  music::play(piece, false);
  EXPECT_TRUE(state().paused);
  g_fake.play_ok = true;
  // No new play() is needed here: the player retries by itself, still paused after 89 ticks and
  // playing on the 90th.
  advance(89);
  EXPECT_TRUE(state().paused);
  advance(1);
  EXPECT_FALSE(state().paused);
  EXPECT_TRUE(g_fake.playing);
}

}  // namespace
}  // namespace zk
