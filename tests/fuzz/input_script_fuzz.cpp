// Input scripts from anywhere (a user's file given to --input): the parser
// takes any bytes and either refuses them with its message or gives events
// within their ranges, ticks never going back. The keys and texts of an
// accepted script then edit a field as a replay does: the caret and the
// selection stay inside the text and never between the CR and LF of a
// line break. Every memory or undefined-behaviour fault, and every broken
// rule, is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/field_edit.h"
#include "ui/input_script.h"

using namespace zk::ui;

namespace {

void check(const FieldState& f) {
  const int n = int(f.text.size());
  for (const int p : {f.anchor, f.caret}) {
    if (p < 0 || p > n) std::abort();
    if (p > 0 && p < n && f.text[size_t(p) - 1] == '\r' && f.text[size_t(p)] == '\n') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptEvent> events;
  try {
    events = parse_script(text, "fuzz");
  } catch (const ScriptError&) {
    return 0;
  }
  uint64_t tick = 0;
  FieldState f{"ab\r\ncd", 0, 0};
  bool shift = false, ctrl = false;
  for (const ScriptEvent& e : events) {
    if (e.tick < tick) std::abort();
    tick = e.tick;
    if (e.key < 0 || e.key > 255 || e.value < 0 || e.value > 1 || e.thumb < 0 || e.thumb > 10000 ||
        e.anchor < 0 || e.caret < 0 || e.window < 0)
      std::abort();
    const FieldKind kind{(e.line & 1) != 0, (e.line & 6) == 6, (e.line & 8) != 0, (e.line >> 4) & 7};
    switch (e.kind) {
      case ScriptEvent::KeyDown:
      case ScriptEvent::Key:
        if (e.key == 16) shift = true;
        if (e.key == 17) ctrl = true;
        edit_key(f, kind, e.key, shift, ctrl);
        if (e.kind == ScriptEvent::Key) shift = ctrl = false;
        break;
      case ScriptEvent::KeyUp:
        if (e.key == 16) shift = false;
        if (e.key == 17) ctrl = false;
        break;
      case ScriptEvent::Type:
        type_into(f, kind, e.text);
        break;
      case ScriptEvent::Caret:
        f.anchor = e.anchor;
        f.caret = e.caret;
        clamp_field(f);
        break;
      case ScriptEvent::FieldText:
        f.text = e.text;
        clamp_field(f);
        break;
      default:
        break;
    }
    check(f);
  }
  return 0;
}
