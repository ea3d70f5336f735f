// The window table's controls as Qt widgets on Qt's offscreen platform:
// the widgets show the table's state, and what the user does to a widget
// reaches the table as the same action a script makes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTextEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "display/main_window.h"
#include "platform/backend.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_main_window.h"
#include "ui/input.h"
#include "ui/input_script.h"
#include "ui/window_table.h"

namespace zk::platform::qt {
namespace {

Text T(const char* s) { return Text(std::string_view(s)); }

class QtControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    start_application();
  }
  void SetUp() override {
    install_backend(&desktop_backend());
    auto w = backend().make_main_window();
    w->create(Rect{0, 0, 640, 480}, "t");
    w->show(SizeKind::Restored);
    set_main_window(std::move(w));
    display::WindowGlobals& g = display::window_globals();
    g = display::WindowGlobals{};
    g.shown = true;
    g.screen_width = 1280;
    g.screen_height = 1024;
    main_window()->client_size(g.client_width, g.client_height);
    g.outer = main_window()->outer_rect();
    ui::prepare_controls();
    view = dynamic_cast<QtControlView*>(ui::view());
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    ui::teardown_controls();
    ui::reset_table();
    set_main_window(nullptr);
    install_backend(nullptr);
    display::window_globals() = display::WindowGlobals{};
  }
  template <typename W>
  W* widget(int id) {
    return qobject_cast<W*>(view->widget(id));
  }
  ui::WindowEntry& e(int n) { return *ui::entry(n); }
  QtControlView* view = nullptr;
};

TEST_F(QtControlsTest, WidgetsShowTheTablesState) {
  const int ed = ui::create_entry(ui::kEdit);
  ui::write_text(ed, T("hello"));
  ui::move_entry(ed, 10, 0);
  auto* line = widget<QLineEdit>(ed);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "hello");
  EXPECT_EQ(line->geometry(), QRect(10, e(0).client_height - 21, 128, 21));
  ui::set_disabled(ed, true);
  EXPECT_TRUE(line->isReadOnly());
  EXPECT_TRUE(line->isEnabled());
  ui::set_visible(ed, false);
  EXPECT_FALSE(line->isVisibleTo(line->parentWidget()));

  const int l = ui::create_entry(ui::kListBox);
  ui::add_line(l, T("a"));
  ui::add_line(l, T("b"));
  ui::write_pos(l, 1);
  auto* list = widget<QListWidget>(l);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);
  // The runtime's own change reports nothing.
  EXPECT_FALSE(e(l).clicked);

  const int t = ui::create_entry(ui::kTable, T("\r\n\r\n"));
  auto* table = widget<QTableWidget>(t);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columnCount(), 2);
  EXPECT_TRUE(table->horizontalHeader()->isHidden());
  EXPECT_EQ(table->rowCount(), 1);

  const int v = ui::create_entry(ui::kTrackbarVert);
  ui::write_pos(v, 0.25);
  EXPECT_EQ(widget<QSlider>(v)->value(), 25);  // from the bottom

  ui::destroy_entry(ed);
  EXPECT_EQ(view->widget(ed), nullptr);
}

TEST_F(QtControlsTest, RichEditShowsItsFormattedText) {
  const int r = ui::create_entry(ui::kRichEdit);
  ui::write_text(r, T("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}a \\b\\cf1 b\\b0\\cf0\\par "
                      "\\i\\fs48 c}"));
  auto* edit = widget<QTextEdit>(r);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText(), "a b\nc");
  auto format_of = [edit](int pos) {
    QTextCursor c(edit->document());
    c.setPosition(pos + 1);  // the format of the character before
    return c.charFormat();
  };
  EXPECT_FALSE(format_of(0).font().bold());
  EXPECT_TRUE(format_of(2).font().bold());
  EXPECT_EQ(format_of(2).foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(format_of(4).font().italic());
  EXPECT_EQ(format_of(4).property(QTextFormat::FontPixelSize).toInt(), 32);
  // Fonts by name, strike-out, raised and lowered text.
  const int r2 = ui::create_entry(ui::kRichEdit);
  ui::write_text(r2, T("{\\rtf1\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}a\\f1 b\\f0\\strike c\\strike0"
                       "\\super d\\sub e\\nosupersub f}"));
  auto* edit2 = widget<QTextEdit>(r2);
  ASSERT_NE(edit2, nullptr);
  ASSERT_EQ(edit2->toPlainText(), "abcdef");
  auto format2 = [edit2](int pos) {
    QTextCursor c(edit2->document());
    c.setPosition(pos + 1);
    return c.charFormat();
  };
  EXPECT_EQ(format2(0).fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(format2(1).fontFamilies().toStringList(), QStringList{"Courier New"});
  EXPECT_FALSE(format2(1).fontStrikeOut());
  EXPECT_TRUE(format2(2).fontStrikeOut());
  EXPECT_EQ(format2(2).verticalAlignment(), QTextCharFormat::AlignNormal);
  EXPECT_EQ(format2(3).verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(format2(4).verticalAlignment(), QTextCharFormat::AlignSubScript);
  EXPECT_EQ(format2(5).verticalAlignment(), QTextCharFormat::AlignNormal);
  // Typing into the widget keeps the formatting the table holds.
  QTextCursor c(edit->document());
  c.setPosition(3);
  edit->setTextCursor(c);
  edit->insertPlainText(QStringLiteral("X"));
  EXPECT_TRUE(e(r).clicked);
  const ui::RichText back = ui::read_rtf(ui::read_text(r).view(), 1252);
  EXPECT_EQ(back.plain(), "a bX\r\nc");
  ASSERT_GE(back.runs.size(), 2u);
  EXPECT_EQ(back.runs[1].text, "bX");
  EXPECT_TRUE(back.runs[1].format.bold);
}

// The box of the pixels of a widget that differ from its top left one.
QRect ink_of(QWidget* w) {
  const QImage img = w->grab().toImage();
  const QRgb bg = img.pixel(0, 0);
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != bg) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(QtControlsTest, ControlFontsAreTheFacesOfTheRuntimesText) {
  const int l = ui::create_entry(ui::kLabel);
  ui::size_entry(l, 120, 120);
  ui::write_text(l, T("Zirko text"));
  auto* label = widget<QLabel>(l);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(e(l).font, nullptr);
  const FontMetrics m = font_metrics(e(l).font);
  EXPECT_EQ(label->font().family().toStdString(), m.family);
  EXPECT_EQ(label->font().pixelSize(), int(std::lround(m.em)));
  e(l).font_height = 20;
  ui::font_changed(l);
  EXPECT_EQ(label->font().pixelSize(), int(std::lround(font_metrics(e(l).font).em)));
  // A turned font turns the label's text: upright lines are taller than wide.
  const QRect flat = ink_of(label);
  ASSERT_FALSE(flat.isEmpty());
  EXPECT_GT(flat.width(), flat.height());
  e(l).font_angle = 3.14159265358979 / 2;
  ui::font_changed(l);
  const QRect turned = ink_of(label);
  ASSERT_FALSE(turned.isEmpty());
  EXPECT_GT(turned.height(), turned.width());
}

// The box of the pixels where two pictures of a widget differ.
QRect difference(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// Buttons, check boxes and radio buttons turn their text with the font as
// labels do; their button or box stays as it is.
TEST_F(QtControlsTest, TurnedFontsTurnTheTextsOfButtonsAndBoxes) {
  for (const int kind : {ui::kButton, ui::kDefButton, ui::kToggleButton, ui::kCheckBox, ui::kCheckBox3,
                         ui::kRadio, ui::kRadioGroup}) {
    const int n = ui::create_entry(kind);
    ui::size_entry(n, 130, 130);
    QWidget* w = view->widget(n);
    ASSERT_NE(w, nullptr);
    const QImage bare = w->grab().toImage();
    ui::write_text(n, T("Zirko text"));
    const QRect flat = difference(bare, w->grab().toImage());
    ASSERT_FALSE(flat.isEmpty()) << kind;
    EXPECT_GT(flat.width(), 2 * flat.height()) << kind;
    e(n).font_angle = 3.14159265358979 / 2;
    ui::font_changed(n);
    const QImage turned_image = w->grab().toImage();
    const QRect turned = difference(bare, turned_image);
    ASSERT_FALSE(turned.isEmpty()) << kind;
    EXPECT_GT(turned.height(), 2 * turned.width()) << kind;
    // Turned back, the text is level again.
    e(n).font_angle = 0;
    ui::font_changed(n);
    EXPECT_EQ(difference(bare, w->grab().toImage()), flat) << kind;
    ui::destroy_entry(n);
  }
}

TEST_F(QtControlsTest, EdgeStylesAreDrawn) {
  const int l = ui::create_entry(ui::kLabel);
  ui::size_entry(l, 60, 30);
  QWidget* w = view->widget(l);
  const QImage plain = w->grab().toImage();
  // A thin border and a client edge: black outside, then grey and black.
  e(l).frame = true;
  ui::flags_changed(l);
  QWidget* outer = w->parentWidget();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->geometry(), QRect(e(l).x, e(l).y, 60, 30));
  const QImage framed = outer->grab().toImage();
  EXPECT_NE(plain.pixel(0, 15), framed.pixel(0, 15));
  EXPECT_EQ(QColor(framed.pixel(0, 15)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(framed.pixel(1, 15)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(framed.pixel(2, 15)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(framed.pixel(3, 15)), QColor(plain.pixel(0, 15)));
  EXPECT_EQ(QColor(framed.pixel(59, 15)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(framed.pixel(58, 15)), QColor(255, 255, 255));
  // A caption alone: one sunken line; the widget's own frame goes.
  e(l).frame = false;
  e(l).caption = true;
  ui::flags_changed(l);
  EXPECT_EQ(w->parentWidget(), outer);  // the same frame, new edges
  const QImage statics = outer->grab().toImage();
  EXPECT_EQ(QColor(statics.pixel(0, 15)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(statics.pixel(59, 15)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(statics.pixel(1, 15)), QColor(plain.pixel(0, 15)));
  const int ed = ui::create_entry(ui::kEdit);
  e(ed).caption = true;
  e(ed).frame = false;
  ui::flags_changed(ed);
  EXPECT_FALSE(widget<QLineEdit>(ed)->hasFrame());
}

// The content of a control with edges lies inside them: its text starts
// after the edges, the widget fills exactly the inside, and mouse
// positions still count from the control's outer corner.
TEST_F(QtControlsTest, EdgesMoveTheContentInward) {
  struct Case {
    bool frame, caption, sizeable;
    int width;  // of the edges on each side
  } cases[] = {
      {true, true, false, 5},   // dialog frame (in the border's place), client edge
      {true, false, false, 3},  // border and client edge
      {false, true, false, 1},  // static edge
      {true, true, true, 4},    // border, static and client edge
  };
  for (const Case& c : cases) {
    const int l = ui::create_entry(ui::kLabel);
    ui::size_entry(l, 90, 40);
    ui::write_text(l, T("IIIIIIII"));
    QWidget* w = view->widget(l);
    const QRect bare = ink_of(w);
    ASSERT_FALSE(bare.isEmpty());
    e(l).frame = c.frame;
    e(l).caption = c.caption;
    e(l).sizeable = c.sizeable;
    ui::flags_changed(l);
    const int edge = ui::edge_width(e(l).edges);
    EXPECT_EQ(edge, c.width) << c.frame << c.caption << c.sizeable;
    QWidget* outer = w->parentWidget();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(w->geometry(), QRect(edge, edge, 90 - 2 * edge, 40 - 2 * edge));
    EXPECT_EQ(e(l).client_width, w->width());
    EXPECT_EQ(e(l).client_height, w->height());
    // The text: as far inside the outer rectangle as the edges are wide.
    const QImage all = outer->grab().toImage();
    const QRgb inside = all.pixel(edge, 39 - edge);
    QRect text;
    for (int y = edge; y < 40 - edge; ++y)
      for (int x = edge; x < 90 - edge; ++x)
        if (all.pixel(x, y) != inside) text |= QRect(x, y, 1, 1);
    EXPECT_EQ(text.topLeft(), bare.topLeft() + QPoint(edge, edge));

    // A press at the widget's corner is a press `edge` pixels into the control.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), w->mapToGlobal(QPointF(0, 0)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    EXPECT_EQ(ui::input().client_x, e(l).x + edge);
    EXPECT_EQ(ui::input().client_y, e(l).y + edge);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), w->mapToGlobal(QPointF(0, 0)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);

    // Hidden and moved, the frame goes with it.
    ui::set_visible(l, false);
    EXPECT_FALSE(outer->isVisibleTo(outer->parentWidget()));
    ui::set_visible(l, true);
    EXPECT_TRUE(outer->isVisibleTo(outer->parentWidget()));
    ui::destroy_entry(l);
    EXPECT_EQ(view->widget(l), nullptr);
  }
}

TEST_F(QtControlsTest, UserActionsOnWidgetsReachTheTable) {
  const int c = ui::create_entry(ui::kCheckBox);
  widget<QCheckBox>(c)->click();
  EXPECT_TRUE(e(c).checked);
  EXPECT_TRUE(e(c).clicked);
  EXPECT_TRUE(e(0).clicked);

  const int g = ui::create_entry(ui::kRadioGroup);
  const int r = ui::create_entry(ui::kRadio);
  widget<QRadioButton>(g)->click();
  widget<QRadioButton>(r)->click();
  EXPECT_TRUE(e(r).checked);
  EXPECT_FALSE(e(g).checked);
  EXPECT_FALSE(widget<QRadioButton>(g)->isChecked());
  // Clicking the checked one keeps it checked and reports.
  e(r).clicked = false;
  widget<QRadioButton>(r)->click();
  EXPECT_TRUE(widget<QRadioButton>(r)->isChecked());
  EXPECT_TRUE(e(r).clicked);

  const int t = ui::create_entry(ui::kToggleButton);
  widget<QPushButton>(t)->click();
  EXPECT_TRUE(e(t).clicked);
  EXPECT_FALSE(widget<QPushButton>(t)->isChecked());  // not automatic

  const int ed = ui::create_entry(ui::kEdit);
  auto* line = widget<QLineEdit>(ed);
  line->setFocus();
  line->insert("typed");  // as the user's typing does
  EXPECT_EQ(ui::read_text(ed).view(), "typed");
  EXPECT_TRUE(e(ed).clicked);

  const int l = ui::create_entry(ui::kListBox);
  ui::add_line(l, T("a"));
  ui::add_line(l, T("b"));
  widget<QListWidget>(l)->setCurrentRow(1);
  EXPECT_EQ(ui::read_pos(l), 1);
  EXPECT_TRUE(e(l).clicked);

  const int s = ui::create_entry(ui::kScrollBar);
  auto* bar = widget<QScrollBar>(s);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_DOUBLE_EQ(ui::read_pos(s), 100.0 / 9000);
  EXPECT_EQ(bar->value(), 100);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_DOUBLE_EQ(ui::read_pos(s), 1100.0 / 9000);
  EXPECT_EQ(bar->value(), 1100);
  EXPECT_TRUE(e(s).clicked);
}

// A key or a click that a control leaves goes on to its parents and the
// main window; the runtime takes it once.
TEST_F(QtControlsTest, InputALeftByAControlIsTakenOnce) {
  WindowEvents ev;
  ev.input = ui::window_input;
  main_window()->set_events(ev);
  const int ed = ui::create_entry(ui::kEdit);
  auto* line = widget<QLineEdit>(ed);
  ui::reset_input();
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(line, &shift);
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QCoreApplication::sendEvent(line, &f5);
  std::vector<int> keys;
  while (!ui::input().key_ring.empty()) keys.push_back(ui::input().key_ring.take());
  EXPECT_EQ(keys, (std::vector<int>{16, 116}));
  EXPECT_EQ(ui::input().keys_down, 2);
  // A press on a label (which leaves it) is one click.
  const int l = ui::create_entry(ui::kLabel);
  QWidget* label = view->widget(l);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(label, &press);
  EXPECT_TRUE(ui::input().click);
  ui::input().click = false;
  QMouseEvent again(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(label, &again);
  EXPECT_TRUE(ui::input().click);  // a new press at the same place still counts
}

// A dialog window that closes gives the focus to its owner window itself:
// when the desktop activates the owner again, Qt must not hand the focus to
// one of the owner's controls (the focus entry would then be that control,
// where headless it stays the window).
TEST_F(QtControlsTest, AClosedDialogWindowLeavesTheFocusWithItsOwner) {
  struct Case {
    const char* name;
    bool nested;  // a second window in front of the first
  };
  for (const Case& c : {Case{"main window", false}, Case{"dialog window", true}}) {
    SCOPED_TRACE(c.name);
    const int list = ui::create_entry(ui::kListBox);
    const int ed = ui::create_entry(ui::kEdit);
    ui::set_focus(ed);
    QCoreApplication::processEvents();
    int owner = 0;
    int inner = -1;
    if (c.nested) {
      owner = ui::create_entry(ui::kWindow);
      inner = ui::create_entry(ui::kButton);
      ui::set_focus(inner);
      QCoreApplication::processEvents();
    }
    const int w = ui::create_entry(ui::kWindow);
    QWidget* dialog = view->widget(w);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    QCoreApplication::processEvents();
    ui::destroy_entry(w);
    QCoreApplication::processEvents();
    // The desktop activates the owner again.
    QWidget* top = view->widget(owner)->window();
    top->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui::table().focus, owner);
    EXPECT_EQ(ui::active_window(), owner);
    EXPECT_FALSE(view->widget(list)->hasFocus());
    EXPECT_FALSE(view->widget(ed)->hasFocus());
    if (inner >= 0) EXPECT_FALSE(view->widget(inner)->hasFocus());
    if (c.nested) ui::destroy_entry(owner);
    ui::destroy_entry(ed);
    ui::destroy_entry(list);
  }
}

// Keys pressed on a combo box's widget choose its line by the runtime's
// rule (Page Down a page, not Qt's one line; the simple box's edit field
// too), and the widget shows the chosen line.
TEST_F(QtControlsTest, ComboBoxKeysChooseLinesByTheRuntimesRule) {
  struct Case {
    int kind;
    const char* name;
  };
  for (const Case& c : {Case{ui::kComboBox, "drop-down list"}, Case{ui::kComboList, "simple box"},
                        Case{ui::kComboEdit, "drop-down with edit field"}}) {
    SCOPED_TRACE(c.name);
    const int n = ui::create_entry(c.kind);
    for (int i = 0; i < 30; ++i) ui::add_line(n, T(i == 0 ? "first" : "line"));
    ui::set_focus(n);
    QWidget* w = view->widget(n);
    ASSERT_NE(w, nullptr);
    QComboBox* box = qobject_cast<QComboBox*>(w);
    QListWidget* list = w->findChild<QListWidget*>();
    QLineEdit* edit = box ? box->lineEdit() : w->findChild<QLineEdit*>();
    QWidget* target = edit ? edit : w;
    auto press = [&](int key) {
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &down);
      QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &up);
    };
    auto shown = [&] { return box ? box->currentIndex() : list->currentRow(); };
    press(Qt::Key_Down);
    EXPECT_EQ(e(n).selected, 0);
    EXPECT_TRUE(e(n).clicked);
    press(Qt::Key_PageDown);
    const int page = e(n).selected;
    EXPECT_GT(page, 1);  // more than Qt's own one line
    EXPECT_EQ(shown(), page);
    press(Qt::Key_Up);
    EXPECT_EQ(e(n).selected, page - 1);
    EXPECT_EQ(shown(), page - 1);
    if (edit) {
      EXPECT_EQ(edit->text(), "line");
      EXPECT_EQ(edit->selectedText(), "line");
    }
    ui::destroy_entry(n);
  }
}

// What the user does on the window, recorded, replays to the same state.
TEST(QtRecording, ASessionReplaysToTheSameInputState) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  start_application();
  QtMainWindow window;
  ASSERT_TRUE(window.create(Rect{0, 0, 200, 100}, ""));
  WindowEvents ev;
  ev.input = ui::window_input;
  window.set_events(ev);
  char path[] = "/tmp/zk-record-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ui::reset_input();
  ASSERT_TRUE(ui::start_recording(path));
  auto send = [](QObject* to, QEvent* e) { QCoreApplication::sendEvent(to, e); };
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::KeypadModifier);
  send(&window, &home);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  send(&window, &a);
  QKeyEvent a_up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
  send(&window, &a_up);
  QWidget* client = window.client_widget();
  QMouseEvent move(QEvent::MouseMove, QPointF(64, 31), QPointF(64, 31), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  send(client, &move);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(64, 31), QPointF(64, 31), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  send(client, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(64, 31), QPointF(64, 31), Qt::RightButton,
                      Qt::NoButton, Qt::NoModifier);
  send(client, &release);
  ui::stop_recording();
  ui::update_mouse_position();
  const ui::InputState live = ui::input();

  const std::vector<ui::ScriptEvent> script = ui::load_script(path);
  unlink(path);
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script[0].kind, ui::ScriptEvent::KeyDown);
  EXPECT_EQ(script[0].key, 36);  // the keypad's Home: no extended key
  EXPECT_FALSE(script[0].extended);
  ui::reset_input();
  ui::set_script(script);
  ui::deliver_script_events(0);
  ui::update_mouse_position();
  const ui::InputState replayed = ui::input();
  ui::set_script({});

  ui::InputState l = live, r = replayed;
  std::vector<int> keys_l, keys_r, chars_l, chars_r;
  while (!l.key_ring.empty()) keys_l.push_back(l.key_ring.take());
  while (!r.key_ring.empty()) keys_r.push_back(r.key_ring.take());
  while (!l.char_ring.empty()) chars_l.push_back(l.char_ring.take());
  while (!r.char_ring.empty()) chars_r.push_back(r.char_ring.take());
  EXPECT_EQ(keys_l, (std::vector<int>{103, 'A'}));
  EXPECT_EQ(keys_r, keys_l);
  EXPECT_EQ(chars_r, chars_l);
  EXPECT_EQ(std::memcmp(replayed.keys, live.keys, sizeof live.keys), 0);
  EXPECT_EQ(replayed.rclick, live.rclick);
  EXPECT_TRUE(replayed.rclick);
  EXPECT_EQ(replayed.right, live.right);
  EXPECT_DOUBLE_EQ(replayed.cell_x, live.cell_x);
  EXPECT_DOUBLE_EQ(replayed.cell_y, live.cell_y);
}

}  // namespace
}  // namespace zk::platform::qt
