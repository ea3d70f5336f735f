#include "platform/headless_window.h"
#include "platform/window.h"

namespace zk::platform {

namespace {

MainWindowFactory g_factory = nullptr;
std::unique_ptr<MainWindow> g_window;

}  // namespace

void set_main_window_factory(MainWindowFactory factory) { g_factory = factory; }

std::unique_ptr<MainWindow> make_main_window() {
  if (g_factory) return g_factory();
  return std::make_unique<HeadlessWindow>();
}

MainWindow* main_window() { return g_window.get(); }

void set_main_window(std::unique_ptr<MainWindow> window) { g_window = std::move(window); }

}  // namespace zk::platform
