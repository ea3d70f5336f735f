#include "platform/qt/qt_input.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace zk::platform::qt {

int virtual_key_of(int k, bool keypad) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? 96 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return: return 13;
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

bool translate_input(QEvent* event, QWidget* client, InputEvent& out) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool keypad = k->modifiers() & Qt::KeypadModifier;
      out.kind = event->type() == QEvent::KeyPress ? InputEvent::KeyDown : InputEvent::KeyUp;
      out.key = virtual_key_of(k->key(), keypad);
      out.scan_code = int(k->nativeScanCode());
      out.extended = keypad && k->key() == Qt::Key_Enter;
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

}  // namespace zk::platform::qt
