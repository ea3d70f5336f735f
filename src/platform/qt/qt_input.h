// Keyboard and mouse events of Qt as the runtime's input messages, with
// Qt's keys turned into virtual-key codes.
#pragma once

#include <QEvent>
#include <QWidget>

#include "platform/window.h"

namespace zk::platform::qt {

// The virtual-key code of a Qt key (0 when it has none).
int virtual_key_of(int qt_key, bool keypad);

// Fills `out` for a key, character or mouse event; false for other events.
// Mouse positions are made relative to `client` when given.
bool translate_input(QEvent* event, QWidget* client, InputEvent& out);

// A key or mouse event that a widget left goes on to its parents; the
// runtime takes it once, where it arrived first. True when `watched` is a
// parent that the event reaches after the widget it arrived at.
bool propagated(QObject* watched, QEvent* event);

}  // namespace zk::platform::qt
