// The desktop backend: Qt windows, the Qt event loop and Qt icons and
// cursors; whether a desktop is there to show windows; the application
// object. Groups it does not provide keep the headless answers.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace zk::platform::qt {

// True when a window system can be reached: an X or Wayland display, or a
// Qt platform named in QT_QPA_PLATFORM (the offscreen one for tests).
bool display_available();

// Creates the application object once; a platform that cannot start ends
// the process with the window exit code. Safe to call again.
void start_application();

std::unique_ptr<MainWindow> make_window();
std::unique_ptr<EventLoop> make_event_loop(bool virtual_time);

class QtBackend : public HeadlessBackend {
 public:
  bool has(Group group) const override;
  const char* name() const override { return "qt"; }

  std::unique_ptr<MainWindow> make_main_window() override { return make_window(); }
  std::unique_ptr<EventLoop> make_event_loop(bool virtual_time) override {
    return qt::make_event_loop(virtual_time);
  }

  uintptr_t make_icon(std::span<const uint8_t> icon_file, const uint32_t* argb) override;
  uintptr_t make_cursor(const CursorImage& cursor) override;
  uintptr_t arrow_cursor() override;
  void release_images(uintptr_t icon, uintptr_t cursor) override;
  // A hidden cursor is a blank cursor over every window of the application.
  int show_cursor(bool show) override;
  void inhibit_screen_saver(bool on) override;

  std::unique_ptr<ControlView> make_control_view(MainWindow* main) override;
  int message_box(const MessageBoxRequest& request, int owner) override;
  int text_dialog(TextDialogRequest& request, int owner) override;
  std::string file_dialog(const FileDialogRequest& request, int owner) override;
  bool open_find_dialog(const FindRequest& request, int owner, const FindEvents& events) override;
  void close_find_dialog() override;
  bool print_page(const PrintJob& job) override;
  void grab_screen(int x, int y, int w, int h, uint8_t* rgb) override;

 private:
  bool screen_saver_suspended_ = false;  // asked of the X server
};

// The one desktop backend of the process (the entry point installs it).
QtBackend& desktop_backend();

}  // namespace zk::platform::qt
