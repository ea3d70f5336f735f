// A stand-in for the desktop's screen-saver service on a private session
// bus, for the test of the runtime's hold through the bus. It owns
// org.freedesktop.ScreenSaver and writes one line a call to stdout:
//   Inhibit PATH APPLICATION REASON COOKIE
//   UnInhibit PATH COOKIE
// and "ready" once it owns the name. How it answers Inhibit is its mode:
//   answer     a cookie on both objects (41, 42, ...)
//   old-path   a cookie on /ScreenSaver only; the newer object is unknown
//   bad-cookie a string where the cookie should be
//   silent     never
// Runs until its bus goes or it is killed. Exits 77 without a bus.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";

void reply_error(DBusConnection* c, DBusMessage* m, const char* name) {
  DBusMessage* r = dbus_message_new_error(m, name, "not here");
  dbus_connection_send(c, r, nullptr);
  dbus_message_unref(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake_screen_saver ADDRESS MODE\n");
    return 2;
  }
  const std::string mode = argv[2];
  DBusError e;
  dbus_error_init(&e);
  DBusConnection* c = dbus_connection_open_private(argv[1], &e);
  if (!c || !dbus_bus_register(c, &e)) {
    std::fprintf(stderr, "no bus: %s\n", e.message ? e.message : "?");
    return 77;
  }
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  if (dbus_bus_request_name(c, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &e) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "cannot own the name\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  dbus_uint32_t next = 41;
  while (dbus_connection_read_write(c, 100)) {
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      const char* path = dbus_message_get_path(m);
      const bool known_path =
          path && (std::strcmp(path, "/ScreenSaver") == 0 ||
                   (mode != "old-path" && std::strcmp(path, "/org/freedesktop/ScreenSaver") == 0));
      if (dbus_message_is_method_call(m, kService, "Inhibit")) {
        const char* app = nullptr;
        const char* reason = nullptr;
        if (!dbus_message_get_args(m, &e, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &reason,
                                   DBUS_TYPE_INVALID)) {
          std::printf("Inhibit with bad arguments\n");
          dbus_error_free(&e);
          reply_error(c, m, DBUS_ERROR_INVALID_ARGS);
        } else if (!known_path) {
          reply_error(c, m, DBUS_ERROR_UNKNOWN_OBJECT);
        } else {
          const dbus_uint32_t cookie = next++;
          std::printf("Inhibit %s %s %s %u\n", path, app, reason, cookie);
          if (mode != "silent") {
            DBusMessage* r = dbus_message_new_method_return(m);
            if (mode == "bad-cookie") {
              const char* text = "41";
              dbus_message_append_args(r, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            } else {
              dbus_message_append_args(r, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            }
            dbus_connection_send(c, r, nullptr);
            dbus_message_unref(r);
          }
        }
      } else if (dbus_message_is_method_call(m, kService, "UnInhibit")) {
        dbus_uint32_t cookie = 0;
        if (!dbus_message_get_args(m, &e, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
          std::printf("UnInhibit with bad arguments\n");
          dbus_error_free(&e);
        } else if (!known_path) {
          reply_error(c, m, DBUS_ERROR_UNKNOWN_OBJECT);
        } else {
          std::printf("UnInhibit %s %u\n", path, cookie);
          if (!dbus_message_get_no_reply(m)) {
            DBusMessage* r = dbus_message_new_method_return(m);
            dbus_connection_send(c, r, nullptr);
            dbus_message_unref(r);
          }
        }
      }
      std::fflush(stdout);
      dbus_message_unref(m);
    }
  }
  return 0;
}
