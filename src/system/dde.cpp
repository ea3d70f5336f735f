/*
 * Keeps applications, server windows and topics in three vectors that refer to one another by
 * index, with -1 ending a chain. enumerate() empties them and calls the source, whose answers come
 * back through acknowledge() and lengthen the chains. Reading the server list runs a new
 * enumeration, while select() and topic_list() work on the tables as they stand. One shared state
 * holds the tables, the selection, the source and our own window handle.
 */
#include "system/dde.h"

#include <cstdio>
#include <span>
#include <vector>

#include "compiler/routines.h"
#include "values/text_operands.h"

namespace zk::dde {

namespace {

// An application is added only together with its first instance, so first_instance is a valid
// index once acknowledge() returns.
struct Application {
  Text name;
  int32_t first_instance;
};
// next leads to the following instance of the same application, and first_topic is the head of
// this window's own topic chain.
struct Instance {
  int32_t application;
  Text display_name;
  int32_t next;
  uint32_t window;
  int32_t first_topic;
};
struct Topic {
  int32_t instance;
  Text name;
  int32_t next;
};

void no_servers() {}

struct State {
  std::vector<Application> applications;
  std::vector<Instance> instances;
  std::vector<Topic> topics;
  bool collecting = false;
  Text selection;
  int32_t selected_application = -1;
  int32_t selected_instance = -1;
  Source source = no_servers;
  uint32_t own_window = 0;
};

// Allocated once and not destroyed, so the state can still be used while other static objects are
// being torn down.
State& g() {
  static State* s = new State();
  return *s;
}

// The server's handle as eight upper-case hexadecimal digits in brackets,
// then the application's name.
Text display_name_of(uint32_t window, const Text& application) {
  // The prefix takes 11 characters and a terminator, which fits in 16: window 0x1A2B gives
  // "[00001A2B] ".
  char head[16];
  std::snprintf(head, sizeof head, "[%08X] ", window);
  Text t(head, -1);
  t.append(application);
  return t;
}

// Returns the new topic's index without linking it; the caller must store that index as a chain's
// head or in its last topic.
int32_t append_topic(int32_t instance, const Text& topic) {
  g().topics.push_back({instance, topic, -1});
  return int32_t(g().topics.size() - 1);
}

}  // namespace

void enumerate() {
  State& s = g();
  s.applications.clear();
  s.instances.clear();
  s.topics.clear();
  s.collecting = true;
  s.source();
  s.collecting = false;
}

void acknowledge(uint32_t server_window, const Text& application_name, const Text& topic) {
  State& s = g();
  if (!s.collecting || server_window == s.own_window) return;
  // Names come from 256-byte buffers.
  Text app = application_name.left(255);
  app.cut_at_zero();
  Text top = topic.left(255);
  top.cut_at_zero();
  if (app.empty()) return;
  int32_t a = -1;
  for (size_t i = 0; i < s.applications.size(); ++i) {
    if (equals(s.applications[i].name, app)) a = int32_t(i);
  }
  // The index the new instance will get when pushed below. It is needed earlier, because the
  // application or the previous instance has to point to it.
  const int32_t new_instance = int32_t(s.instances.size());
  if (a < 0) {
    s.applications.push_back({app, new_instance});
    a = int32_t(s.applications.size() - 1);
  } else {
    int32_t i = s.applications[size_t(a)].first_instance;
    while (true) {
      Instance& in = s.instances[size_t(i)];
      if (in.window == server_window) {
        int32_t t = in.first_topic;
        while (s.topics[size_t(t)].next >= 0) t = s.topics[size_t(t)].next;
        // The last topic is kept as an index, not a reference, because append_topic may move the
        // vector's storage.
        const int32_t added = append_topic(i, top);
        s.topics[size_t(t)].next = added;
        return;
      }
      if (in.next < 0) {
        in.next = new_instance;
        break;
      }
      i = in.next;
    }
  }
  // The size of topics is the index that the append_topic call right after this fills, so nothing
  // may be added to topics between the two.
  s.instances.push_back({a, display_name_of(server_window, app), -1, server_window,
                         int32_t(s.topics.size())});
  append_topic(new_instance, top);
}

Text server_list() {
  enumerate();
  Text r;
  for (const Instance& in : g().instances) {
    if (in.window == g().own_window) continue;
    r.append(in.display_name);
    r.append(crlf_text());
  }
  return r;
}

void select(const Text& name) {
  State& s = g();
  s.selection = name;
  s.selected_application = -1;
  s.selected_instance = -1;
  // A display name has its brackets at positions 0 and 9 and a space at 10. A name of this form
  // that matches no instance is still tried as an application name.
  if (name.length() > 11 && name.char_at(0) == '[' && name.char_at(9) == ']') {
    for (size_t i = 0; i < s.instances.size(); ++i) {
      if (s.instances[i].window != s.own_window && equals(s.instances[i].display_name, name)) {
        s.selected_instance = int32_t(i);
        s.selected_application = s.instances[i].application;
        return;
      }
    }
  }
  for (size_t i = 0; i < s.applications.size(); ++i) {
    if (equals(s.applications[i].name, name)) {
      s.selected_application = int32_t(i);
      return;
    }
  }
}

Text topic_list() {
  State& s = g();
  int32_t i = s.selected_instance;
  if (i < 0 && s.selected_application >= 0) i = s.applications[size_t(s.selected_application)].first_instance;
  Text r;
  if (i < 0 || size_t(i) >= s.instances.size()) return r;
  for (int32_t t = s.instances[size_t(i)].first_topic; t >= 0; t = s.topics[size_t(t)].next) {
    r.append(s.topics[size_t(t)].name);
    r.append(crlf_text());
  }
  return r;
}

// A null source is replaced, so enumerate() can call it without a test.
void set_source(Source source) { g().source = source ? source : no_servers; }
void set_own_window(uint32_t handle) { g().own_window = handle; }

void reset() { g() = State{}; }

namespace {

void dde_server_set() { select(values::run_text()); }
void dde_server_get(void* holder) { values::text_result(holder) = server_list(); }
void dde_topic_get(void* holder) { values::text_result(holder) = topic_list(); }

using namespace routines;
const RoutineEntry kDde[] = {
    set_get(code::dde_server, Kind::Text, dde_server_set, dde_server_get),
    text(code::dde_topic, dde_topic_get),
};

}  // namespace

}  // namespace zk::dde

namespace zk {
std::span<const RoutineEntry> dde_routines() { return dde::kDde; }
}  // namespace zk
