#include "platform/backend.h"
#include "platform/headless_window.h"

namespace zk::platform {

namespace {

HeadlessBackend& headless() {
  static HeadlessBackend b;
  return b;
}

Backend* g_backend = nullptr;

}  // namespace

std::unique_ptr<MainWindow> HeadlessBackend::make_main_window() {
  return std::make_unique<HeadlessWindow>();
}

std::unique_ptr<EventLoop> HeadlessBackend::make_event_loop(bool virtual_time) {
  return make_headless_event_loop(virtual_time);
}

Backend& backend() { return g_backend ? *g_backend : headless(); }

void install_backend(Backend* b) { g_backend = b; }

}  // namespace zk::platform
