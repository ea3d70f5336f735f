#include "system/console.h"

#include <gtest/gtest.h>

#include "platform/headless_window.h"

namespace zk {
namespace {

TEST(Console, ModeHidesAndShowsTheMainWindow) {
  auto window = std::make_unique<platform::HeadlessWindow>();
  platform::HeadlessWindow* w = window.get();
  ASSERT_TRUE(w->create({0, 0, 320, 240}, "Game"));
  w->show(platform::SizeKind::Restored);
  platform::set_main_window(std::move(window));
  ASSERT_FALSE(console_mode());
  toggle_console();
  EXPECT_TRUE(console_mode());
  EXPECT_FALSE(w->visible());
  toggle_console();
  EXPECT_FALSE(console_mode());
  EXPECT_TRUE(w->visible());
  // The end of the run leaves console mode.
  toggle_console();
  free_console();
  EXPECT_FALSE(console_mode());
  platform::set_main_window(nullptr);
  // Without a main window the mode still switches.
  toggle_console();
  EXPECT_TRUE(console_mode());
  free_console();
}

}  // namespace
}  // namespace zk
