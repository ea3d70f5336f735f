/*
 * Turns Qt key and mouse events into the runtime's InputEvent, and recognises an event that Qt
 * passes up the parent chain after a lower widget left it. translate_input fills the caller's
 * InputEvent and takes the key code from virtual_key_of. propagated works apart from them and
 * keeps the last arrival in file-level variables without a lock, so it belongs on the GUI thread.
 * An event filter asks propagated first and translates what it does not reject.
 */
#include "platform/qt/qt_input.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace zk::platform::qt {

// The ranges count on Qt numbering letters, digits and function keys consecutively: Key_F5 gives
// 112 + 4 = 116, and Key_7 gives 55 ('7'), or 96 + 7 = 103 from the keypad.
int virtual_key_of(int k, bool keypad) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? 96 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return: return 13;
    // translate_input replaces this result with 13, so 173 reaches direct callers alone.
    case Qt::Key_Enter: return keypad ? 173 : 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_AltGr: return 165;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 42;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: case Qt::Key_Super_L: return 91;
    case Qt::Key_Super_R: return 92;
    case Qt::Key_Menu: return 93;
    case Qt::Key_Asterisk: return keypad ? 106 : 0;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    default: return 0;
  }
}

// For a key the mouse fields of `out` are left as they were, and for a mouse event the key fields
// are, so callers pass a fresh InputEvent. `client` is just tested for null: the position is the
// one in the event, relative to the widget that received it.
bool translate_input(QEvent* event, QWidget* client, InputEvent& out) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool keypad = k->modifiers() & Qt::KeypadModifier;
      out.kind = event->type() == QEvent::KeyPress ? InputEvent::KeyDown : InputEvent::KeyUp;
      out.key = virtual_key_of(k->key(), keypad);
      // What the keyboard's own codes tell: the right-hand Ctrl and Alt and
      // the navigation keys outside the keypad are extended keys (the same
      // keys of the keypad, with Num Lock off, are not); the right Shift
      // has scan code 0x36. Native codes are X key codes here.
      const quint32 native = k->nativeScanCode();
      out.scan_code = 0;
      out.extended = false;
      switch (k->key()) {
        // An X key code is the keyboard's scan code plus 8: 62 - 8 = 54 = 0x36, the right Shift.
        case Qt::Key_Shift:
          out.scan_code = native == 62 ? 0x36 : 0x2A;
          break;
        case Qt::Key_Control:
          out.extended = native == 105;
          break;
        case Qt::Key_Alt:
          out.extended = native == 108;
          break;
        case Qt::Key_Enter:
          // Both Enter keys report 13, and the extended flag tells the keypad's one apart.
          out.key = 13;
          out.extended = true;
          break;
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
        case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
        case Qt::Key_Insert: case Qt::Key_Delete:
          out.extended = !keypad;
          break;
        default:
          break;
      }
      out.system = k->modifiers() & Qt::AltModifier;
      return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      if (!client) return false;
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      out.x = p.x();
      out.y = p.y();
      if (event->type() == QEvent::MouseMove) {
        out.kind = InputEvent::MouseMove;
        // A move has no button of its own, so the held buttons are read. A press or release below
        // names just the button that changed: pressing right while left is held gives right true,
        // left false.
        out.left = m->buttons() & Qt::LeftButton;
        out.right = m->buttons() & Qt::RightButton;
      } else {
        out.kind = event->type() == QEvent::MouseButtonPress     ? InputEvent::ButtonDown
                   : event->type() == QEvent::MouseButtonRelease ? InputEvent::ButtonUp
                                                                 : InputEvent::DoubleClick;
        out.left = m->button() == Qt::LeftButton;
        out.right = m->button() == Qt::RightButton;
      }
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The last key or mouse event seen where it arrived, told apart from a
// later event at the same address by its kind, time and key or button.
const QEvent* g_event = nullptr;
// Becomes null when the widget is deleted while its event is handled, so the ancestor test below
// cannot touch a dead widget.
QPointer<QWidget> g_first;
QEvent::Type g_type = QEvent::None;
quint64 g_time = 0;
int g_detail = 0;

}  // namespace

// Has a side effect: an event not recognised becomes the remembered arrival. A press on a field
// inside the client area is stored for the field, then gives true for the client area and for the
// window above it.
bool propagated(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  const QEvent::Type type = event->type();
  int detail;
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      detail = static_cast<QKeyEvent*>(event)->key();
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      detail = int(static_cast<QMouseEvent*>(event)->button());
      break;
    default:
      return false;
  }
  // Tested before anything is stored, so an object that is not a widget leaves the remembered
  // arrival alone.
  if (!w) return false;
  const quint64 time = static_cast<QInputEvent*>(event)->timestamp();
  if (event == g_event && g_first && type == g_type && time == g_time && detail == g_detail && w != g_first &&
      w->isAncestorOf(g_first))
    return true;
  // Not reached for a parent, so g_first stays the lowest widget and grandparents are recognised
  // too.
  g_event = event;
  g_first = w;
  g_type = type;
  g_time = time;
  g_detail = detail;
  return false;
}

}  // namespace zk::platform::qt
