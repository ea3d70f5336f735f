#include "platform/qt/qt_dbus_screen_saver.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/lazy_library.h"

namespace zk::platform::qt {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
// The object newer desktops serve first, then the one older ones serve.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

struct Dbus {
  decltype(&::dbus_error_init) dbus_error_init;
  decltype(&::dbus_error_free) dbus_error_free;
  decltype(&::dbus_error_is_set) dbus_error_is_set;
  decltype(&::dbus_error_has_name) dbus_error_has_name;
  decltype(&::dbus_connection_open_private) dbus_connection_open_private;
  decltype(&::dbus_connection_set_exit_on_disconnect) dbus_connection_set_exit_on_disconnect;
  decltype(&::dbus_connection_send_with_reply_and_block) dbus_connection_send_with_reply_and_block;
  decltype(&::dbus_connection_send) dbus_connection_send;
  decltype(&::dbus_connection_flush) dbus_connection_flush;
  decltype(&::dbus_connection_read_write) dbus_connection_read_write;
  decltype(&::dbus_connection_pop_message) dbus_connection_pop_message;
  decltype(&::dbus_connection_close) dbus_connection_close;
  decltype(&::dbus_connection_unref) dbus_connection_unref;
  decltype(&::dbus_message_new_method_call) dbus_message_new_method_call;
  decltype(&::dbus_message_append_args) dbus_message_append_args;
  decltype(&::dbus_message_set_no_reply) dbus_message_set_no_reply;
  decltype(&::dbus_message_iter_init) dbus_message_iter_init;
  decltype(&::dbus_message_iter_get_arg_type) dbus_message_iter_get_arg_type;
  decltype(&::dbus_message_iter_get_basic) dbus_message_iter_get_basic;
  decltype(&::dbus_message_unref) dbus_message_unref;
};

// The table, or null without the library (nothing is said: a desktop
// without libdbus has no bus to ask either).
const Dbus* dbus() {
  static const Dbus* table = []() -> const Dbus* {
    static LazyLibrary lib({"libdbus-1.so.3"});
    static Dbus t{};
    if (!lib.loaded()) return nullptr;
    if (!(ZK_BIND(lib, t, dbus_error_init) && ZK_BIND(lib, t, dbus_error_free) &&
          ZK_BIND(lib, t, dbus_error_is_set) && ZK_BIND(lib, t, dbus_error_has_name) &&
          ZK_BIND(lib, t, dbus_connection_open_private) &&
          ZK_BIND(lib, t, dbus_connection_set_exit_on_disconnect) &&
          ZK_BIND(lib, t, dbus_connection_send_with_reply_and_block) &&
          ZK_BIND(lib, t, dbus_connection_send) && ZK_BIND(lib, t, dbus_connection_flush) &&
          ZK_BIND(lib, t, dbus_connection_read_write) &&
          ZK_BIND(lib, t, dbus_connection_pop_message) && ZK_BIND(lib, t, dbus_connection_close) &&
          ZK_BIND(lib, t, dbus_connection_unref) && ZK_BIND(lib, t, dbus_message_new_method_call) &&
          ZK_BIND(lib, t, dbus_message_append_args) && ZK_BIND(lib, t, dbus_message_set_no_reply) &&
          ZK_BIND(lib, t, dbus_message_iter_init) &&
          ZK_BIND(lib, t, dbus_message_iter_get_arg_type) &&
          ZK_BIND(lib, t, dbus_message_iter_get_basic) && ZK_BIND(lib, t, dbus_message_unref)))
      return nullptr;
    lib.keep();
    return &t;
  }();
  return table;
}

// The session bus's address: the one the session names, else the user's
// bus socket where there is one. Never a bus started for us (autolaunch).
std::string session_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return {};
  std::string path = std::string(run) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + path;
}

bool timed_out(const Dbus& d, DBusError& e) {
  return d.dbus_error_has_name(&e, DBUS_ERROR_NO_REPLY) ||
         d.dbus_error_has_name(&e, DBUS_ERROR_TIMEOUT) ||
         d.dbus_error_has_name(&e, DBUS_ERROR_TIMED_OUT);
}

// Drops what the bus sent us unasked (its NameAcquired signal, replies
// nobody waits for), so that nothing piles up in the connection.
void drain(const Dbus& d, DBusConnection* c) {
  d.dbus_connection_read_write(c, 0);
  while (DBusMessage* m = d.dbus_connection_pop_message(c)) d.dbus_message_unref(m);
}

}  // namespace

SessionBusScreenSaver::~SessionBusScreenSaver() { disconnect(); }

bool SessionBusScreenSaver::connect() {
  if (connection_) return true;
  if (given_up_) return false;
  const Dbus* d = dbus();
  if (!d) return false;
  const std::string address = session_address();
  if (address.empty()) return false;
  DBusError e;
  d->dbus_error_init(&e);
  DBusConnection* c = d->dbus_connection_open_private(address.c_str(), &e);
  if (!c) {
    d->dbus_error_free(&e);
    given_up_ = true;  // no bus there: asking again would not find one
    return false;
  }
  d->dbus_connection_set_exit_on_disconnect(c, FALSE);
  // The bus takes nothing before Hello; asked here rather than through
  // libdbus's own registration, which would wait 25 s for a hung bus.
  DBusMessage* hello = d->dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                        DBUS_INTERFACE_DBUS, "Hello");
  DBusMessage* reply =
      hello ? d->dbus_connection_send_with_reply_and_block(c, hello, kTimeoutMs, &e) : nullptr;
  if (hello) d->dbus_message_unref(hello);
  if (!reply) {
    d->dbus_error_free(&e);
    d->dbus_connection_close(c);
    d->dbus_connection_unref(c);
    given_up_ = true;
    return false;
  }
  d->dbus_message_unref(reply);
  connection_ = c;
  return true;
}

void SessionBusScreenSaver::disconnect() {
  if (!connection_) return;
  const Dbus* d = dbus();
  auto* c = static_cast<DBusConnection*>(connection_);
  d->dbus_connection_flush(c);
  d->dbus_connection_close(c);
  d->dbus_connection_unref(c);
  connection_ = nullptr;
  // Closing the connection ends every hold it had.
  held_ = false;
}

void SessionBusScreenSaver::inhibit(bool on, const char* application, const char* reason) {
  if (on == held_) return;
  if (!on) {
    const Dbus* d = dbus();
    auto* c = static_cast<DBusConnection*>(connection_);
    held_ = false;
    if (!d || !c) return;
    // Sent without waiting for the answer: there is nothing to do with it.
    DBusMessage* m = d->dbus_message_new_method_call(kService, path_, kService, "UnInhibit");
    if (!m) return;
    dbus_uint32_t cookie = cookie_;
    if (d->dbus_message_append_args(m, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
      d->dbus_message_set_no_reply(m, TRUE);
      d->dbus_connection_send(c, m, nullptr);
      d->dbus_connection_flush(c);
    }
    d->dbus_message_unref(m);
    drain(*d, c);
    return;
  }
  if (!connect()) return;
  const Dbus* d = dbus();
  auto* c = static_cast<DBusConnection*>(connection_);
  for (const char* path : kPaths) {
    DBusMessage* m = d->dbus_message_new_method_call(kService, path, kService, "Inhibit");
    if (!m) break;
    DBusMessage* reply = nullptr;
    DBusError e;
    d->dbus_error_init(&e);
    if (d->dbus_message_append_args(m, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                                    DBUS_TYPE_INVALID))
      reply = d->dbus_connection_send_with_reply_and_block(c, m, kTimeoutMs, &e);
    d->dbus_message_unref(m);
    if (!reply) {
      const bool give_up = timed_out(*d, e);
      const bool absent = d->dbus_error_has_name(&e, DBUS_ERROR_SERVICE_UNKNOWN) ||
                          d->dbus_error_has_name(&e, DBUS_ERROR_NAME_HAS_NO_OWNER);
      d->dbus_error_free(&e);
      if (give_up) {
        // A service that does not answer is not asked again in this run.
        given_up_ = true;
        disconnect();
        return;
      }
      if (absent) break;  // no such service now; the next hold asks again
      continue;           // the other object may serve it
    }
    // The cookie comes from another process: only a single unsigned
    // 32-bit answer is taken.
    DBusMessageIter it;
    bool ok = false;
    dbus_uint32_t cookie = 0;
    if (d->dbus_message_iter_init(reply, &it) &&
        d->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
      d->dbus_message_iter_get_basic(&it, &cookie);
      ok = true;
    }
    d->dbus_message_unref(reply);
    if (ok) {
      held_ = true;
      cookie_ = cookie;
      path_ = path;
    }
    break;
  }
  drain(*d, c);
}

}  // namespace zk::platform::qt
