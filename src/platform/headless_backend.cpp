/*
 * Supplies the window, event loop, network sessions, synth and printing for a run without a
 * desktop, mostly by handing each request to a factory or helper elsewhere. Callers reach it
 * through backend(), which falls back to one built-in object while nothing is installed.
 */
#include "platform/backend.h"
#include "platform/headless_window.h"
#include "platform/host_address.h"

namespace zk::platform {

namespace {

HeadlessBackend& headless() {
  static HeadlessBackend b;
  return b;
}

Backend* g_backend = nullptr;

}  // namespace

std::unique_ptr<MainWindow> HeadlessBackend::make_main_window() {
  return HeadlessWindow::from_environment();
}

std::unique_ptr<EventLoop> HeadlessBackend::make_event_loop(bool virtual_time) {
  return make_headless_event_loop(virtual_time);
}

std::unique_ptr<net::SessionService> HeadlessBackend::make_session_service(const net::NetConfig& config) {
  return net::make_udp_session_service(config);
}

std::unique_ptr<MidiSynth> HeadlessBackend::make_midi_synth() { return open_fluid_synth(soundfont_path()); }

// The qualified name matters: a plain host_name() would find this member and call itself forever.
std::optional<std::string> HeadlessBackend::host_name() { return platform::host_name(); }

std::optional<std::string> HeadlessBackend::resolve_ipv4(const std::string& name) {
  return first_address_of(name);
}

Backend& backend() { return g_backend ? *g_backend : headless(); }

// Keeps only the pointer, so `b` must outlive its use; null brings the built-in backend back.
void install_backend(Backend* b) { g_backend = b; }

}  // namespace zk::platform

namespace zk::platform {

bool HeadlessBackend::print_page(const PrintJob& job) {
  const std::string file = print_file();
  return !file.empty() && write_pdf_page(file, job);
}

}  // namespace zk::platform
