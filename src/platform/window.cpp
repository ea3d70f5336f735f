/*
 * Keeps the current main window: set_main_window() takes ownership and destroys the previous one,
 * while make_main_window() creates without installing.
 */
#include "platform/window.h"

#include "platform/backend.h"

namespace zk::platform {

namespace {

std::unique_ptr<MainWindow> g_window;

}  // namespace

std::unique_ptr<MainWindow> make_main_window() { return backend().make_main_window(); }

MainWindow* main_window() { return g_window.get(); }

void set_main_window(std::unique_ptr<MainWindow> window) { g_window = std::move(window); }

}  // namespace zk::platform
