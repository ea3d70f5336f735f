/*
 * Shows the runtime's windows and controls as Qt widgets and runs its standard dialogs.
 * QtControlView keeps a record per id: create fills it, setters reach it through find, and destroy
 * removes it. Setters that change contents block Qt's signals, so that the runtime does not hear
 * its own changes back as the user's. User actions go out through the callbacks in events_, partly
 * from Qt signals and partly from eventFilter, which knows a widget's id by the property that
 * watch gave it. The dialogs at the end run modally, except the find dialog, which stays open
 * beside the program.
 */
#include "platform/qt/qt_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "platform/qt/qt_input.h"
#include "platform/qt/qt_main_window.h"

namespace zk::platform::qt {

namespace {

// The kinds of the window table.
enum : int {
  // create receives these numbers as plain ints from its caller, so a value cannot be changed here
  // alone. A new kind needs its own case in create, which returns false for numbers it does not
  // know.
  kWindow = 0, kDialog = 1, kButton = 2, kDefButton = 3, kIconButton = 4, kCheckBox = 5,
  kToggleButton = 6, kCheckBox3 = 7, kRadio = 8, kRadioGroup = 9, kEdit = 10, kMemo = 11,
  kGroupBox = 12, kListBox = 13, kComboList = 14, kComboBox = 15, kComboEdit = 16, kLabel = 17,
  kIconStatic = 18, kImageBox = 19, kRichEdit = 20, kRichMemo = 21, kProgress = 22,
  kTrackbar = 23, kTrackbarVert = 24, kTable = 25, kScrollBar = 26, kScrollBarVert = 27,
  kTabs = 28,
};

QString qs(const std::string& s) { return QString::fromStdString(s); }
QColor qc(Rgb c) { return QColor(c.r, c.g, c.b); }

// Texts with CR LF lines in the runtime, LF in Qt's text fields.
QString to_lf(const std::string& s) {
  QString q = qs(s);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}
std::string to_crlf(const QString& q) {
  QString s = q;
  s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return s.toStdString();
}

// Caret positions count CR LF as two characters in the runtime.
int qt_pos(const QString& lf, int runtime_pos) {
  // In "ab\ncd" the runtime's position 4, after CR LF, gives 3. Position 3, between CR and LF,
  // gives 3 as well, the start of the next line. Positions past the end stop at the text's length.
  int q = 0;
  for (int r = 0; q < lf.size() && r < runtime_pos; ++q) r += lf[q] == '\n' ? 2 : 1;
  return q;
}

// The runtime's position of a position in a Qt text field.
int runtime_pos(const QString& lf, int qt_position) {
  // The reverse of qt_pos: 3 in "ab\ncd" gives 4. A position past the end counts as the end.
  int r = 0;
  for (int q = 0; q < qt_position && q < lf.size(); ++q) r += lf[q] == '\n' ? 2 : 1;
  return r;
}

// Scroll-bar actions as the runtime numbers them.
int scroll_action(int qt_action) {
  // The result goes out through events_.scrolled. No action gives 4, and one that is not listed
  // gives 8.
  switch (qt_action) {
    case QAbstractSlider::SliderSingleStepSub: return 0;
    case QAbstractSlider::SliderSingleStepAdd: return 1;
    case QAbstractSlider::SliderPageStepSub: return 2;
    case QAbstractSlider::SliderPageStepAdd: return 3;
    case QAbstractSlider::SliderMove: return 5;
    case QAbstractSlider::SliderToMinimum: return 6;
    case QAbstractSlider::SliderToMaximum: return 7;
    default: return 8;
  }
}

bool is_window(int kind) { return kind == kWindow || kind == kDialog; }

// A top-level window of the window table: its close button only asks.
class TableWindow : public QWidget {
 public:
  // Holds the address of the view's callbacks and not a copy, so callbacks set after the window
  // was made are seen too. The view must therefore outlive the window, which its destructor sees
  // to by deleting the windows first.
  TableWindow(QWidget* owner, int id, const ControlEvents* events)
      : QWidget(owner, Qt::Dialog), id_(id), events_(events) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Refusing the event keeps Qt from hiding the window; it stays until the runtime hides or
    // destroys it.
    e->ignore();
    if (events_->close_requested) events_->close_requested(id_);
  }

 private:
  int id_;
  const ControlEvents* events_;
};

// Controls whose font may be turned (counter-clockwise, radians): labels,
// push-like buttons, check boxes and radio buttons. A turned text is drawn
// as one line turned about the centre of the place the text has, so that a
// tall, narrow control shows an upright line of text.
class Turned {
 public:
  // Besides cleaning up, this makes the class polymorphic, which the dynamic_cast from a plain
  // QWidget in set_font needs.
  virtual ~Turned() = default;
  void set_angle(double radians) {
    // An infinite or undefined angle becomes 0, which means Qt's own drawing.
    angle_ = std::isfinite(radians) ? radians : 0;
    // Turned is no widget itself; the cast goes across to the QWidget base of the same object to
    // ask for a repaint.
    if (auto* w = dynamic_cast<QWidget*>(this)) w->update();
  }

 protected:
  static void draw_turned(QPainter& p, const QRectF& area, const QString& text, const QFont& font,
                          const QColor& colour, double angle) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    const QFontMetrics fm(font);
    // With the origin in the centre, the text starts half its width to the left. Its baseline lies
    // half of ascent less descent below the centre: with 12 and 4 that is 4, so the line reaches
    // from 8 above to 8 below.
    p.translate(area.center());
    // Qt turns clockwise for positive degrees, the runtime counter-clockwise, hence the minus: a
    // quarter turn of pi/2 becomes -90 and the text reads upwards.
    p.rotate(-angle * 180.0 / 3.14159265358979323846);
    p.drawText(QPointF(-fm.horizontalAdvance(text) / 2.0, (fm.ascent() - fm.descent()) / 2.0), text);
    p.restore();
  }
  double angle_ = 0;
};

class AngledLabel : public QLabel, public Turned {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    // An unturned label keeps Qt's drawing with its alignment; a turned one is centred whatever
    // its alignment says.
    if (angle_ == 0) {
      QLabel::paintEvent(e);
      return;
    }
    QPainter p(this);
    draw_turned(p, QRectF(rect()), text(), font(), palette().color(QPalette::WindowText), angle_);
  }
};

// The button itself as the style draws it without its text, then the text.
class TurnedButton : public QPushButton, public Turned {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (angle_ == 0) {
      QPushButton::paintEvent(e);
      return;
    }
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString label = opt.text;
    opt.text.clear();
    {
      // The block ends this painter before the next one begins, since a widget can have one active
      // painter at a time.
      QStylePainter p(this);
      p.drawControl(QStyle::CE_PushButton, opt);
    }
    // A painter of its own: the style leaves its state in the one it drew with.
    QPainter p(this);
    draw_turned(p, QRectF(rect()), label, font(), palette().color(QPalette::ButtonText), angle_);
  }
};

// Check boxes and radio buttons: the box without the text, then the text
// turned in the place beside the box.
template <typename Box, QStyle::ControlElement kControl, QStyle::SubElement kContents>
class TurnedBox : public Box, public Turned {
 public:
  using Box::Box;

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (angle_ == 0) {
      Box::paintEvent(e);
      return;
    }
    QStyleOptionButton opt;
    // The `this->` is needed here and below: Box is a template parameter, and names inherited from
    // it are not found without it.
    this->initStyleOption(&opt);
    const QString label = opt.text;
    opt.text.clear();
    {
      QStylePainter p(this);
      p.drawControl(kControl, opt);
    }
    // The option gets its text back first, so that the style is asked about the same control it
    // would draw unturned. The rectangle leaves out the box, so the turned text is centred in what
    // remains.
    opt.text = label;
    const QRect area = this->style()->subElementRect(kContents, &opt, this);
    QPainter p(this);
    draw_turned(p, QRectF(area), label, this->font(), this->palette().color(QPalette::WindowText), angle_);
  }
};
using TurnedCheckBox = TurnedBox<QCheckBox, QStyle::CE_CheckBox, QStyle::SE_CheckBoxContents>;
using TurnedRadio = TurnedBox<QRadioButton, QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents>;

// The edges of a control as a frame of our own around its widget: a thin
// black border, a static edge (one sunken line), a client edge (two sunken
// lines) and a dialog frame (three raised lines, in place of the border),
// outside in. The widget sits inside the edges, so that nothing of it (its
// text, its caret, its scroll bars) is drawn under them.
class EdgeFrame : public QWidget {
 public:
  // The frame takes no focus by Tab or click; that is left to the widget inside.
  explicit EdgeFrame(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }
  // The frame does not adopt the widget: the caller must have made it a child of the frame,
  // because place sets its geometry in the frame's own coordinates.
  void hold(QWidget* inner) {
    inner_ = inner;
    place();
  }
  void set_edges(int edges) {
    // A set of bits: 1 the thin border, 2 the static edge, 4 the client edge, 8 the dialog frame.
    edges_ = edges;
    place();
    update();
  }
  // The width of the edges on each side.
  int edge_width() const {
    // Must agree with the rings that paintEvent draws, or the widget would cover them or leave a
    // gap. Edges 5 (border and client edge) give 1 + 2 = 3 pixels; edges 9 give 3, because the
    // dialog frame replaces the border.
    return ((edges_ & 8) ? 3 : (edges_ & 1) ? 1 : 0) + ((edges_ & 2) ? 1 : 0) + ((edges_ & 4) ? 2 : 0);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect r = rect();
    // One ring: `tl` along the top and left, `br` along the bottom and right.
    auto ring = [&](QColor tl, QColor br) {
      // A control too small for all its rings simply stops getting them.
      if (r.width() < 1 || r.height() < 1) return;
      p.setPen(tl);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(br);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
      // The rectangle shrinks by a pixel on each side, so the next call draws inside this ring;
      // the order of the calls is the order from outside in.
      r.adjust(1, 1, -1, -1);
    };
    const QColor black(0, 0, 0), dark(128, 128, 128), light(223, 223, 223), white(255, 255, 255),
        face(212, 208, 200);
    if (edges_ & 8) {
      ring(light, black);
      ring(white, dark);
      ring(face, face);
    } else if (edges_ & 1) {
      ring(black, black);
    }
    if (edges_ & 2) ring(dark, white);
    if (edges_ & 4) {
      ring(dark, white);
      ring(black, light);
    }
  }

 private:
  void place() {
    // Nothing to place before hold is called, or after the widget was deleted: the guarded pointer
    // is null then.
    if (!inner_) return;
    const int w = edge_width();
    // A control smaller than its edges keeps an empty inside.
    inner_->setGeometry(QRect(w, w, std::max(0, width() - 2 * w), std::max(0, height() - 2 * w)));
  }
  QPointer<QWidget> inner_;
  int edges_ = 0;
};

// The simple combo box: an edit field over a list that is always open.
class ComboList : public QWidget {
 public:
  explicit ComboList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    edit = new QLineEdit(this);
    list = new QListWidget(this);
    layout->addWidget(edit);
    layout->addWidget(list, 1);
  }
  // Both are children of this widget and go with it. They are public because the view connects and
  // fills them directly.
  QLineEdit* edit;
  QListWidget* list;
};

}  // namespace

QtControlView::QtControlView(QtMainWindow* main) : main_(main) {}

// Widget pointers turn null when Qt deletes a widget together with its parent. The second loop
// therefore meets the controls that did not lie in one of these windows, and deletes nothing
// twice.
QtControlView::~QtControlView() {
  // Windows first: their controls go with them.
  for (auto& [id, c] : controls_)
    if (is_window(c.kind) && c.widget) delete c.widget.data();
  for (auto& [id, c] : controls_)
    if (c.widget) delete c.widget.data();
}

// Gives null for an unknown id and also for a record whose widget went with its parent. Id 0, the
// main window, is dealt with by the methods that accept it.
QtControlView::Control* QtControlView::find(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end() || !it->second.widget) return nullptr;
  return &it->second;
}

// Unlike find, this answers for id 0 too, with the main window.
QWidget* QtControlView::widget(int id) const {
  if (id == 0) return main_;
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second.widget.data();
}

uint64_t QtControlView::native_handle(int id) const {
  // Only X11 window ids mean something to other programs.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  QWidget* w = widget(id);
  if (!w) return 0;
  // Controls have no X11 window of their own (making one would change how
  // they are drawn): theirs is the window they are in.
  return uint64_t(w->isWindow() ? w->winId() : w->effectiveWinId());
}

// The parent widget for new controls: those of the main window go into its client widget, those of
// another window straight into that window.
QWidget* QtControlView::container(int id) const {
  if (id == 0) return main_->client_widget();
  return widget(id);
}

// Inner widgets, such as a list's viewport or the edit field of a combo box, get the same id, so
// their events count as the control's. Children added later are not covered, so the widget must be
// complete when this is called.
void QtControlView::watch(QWidget* w, int id) {
  w->setProperty("zk_entry", id);
  w->installEventFilter(this);
  for (QWidget* child : w->findChildren<QWidget*>()) {
    child->setProperty("zk_entry", id);
    child->installEventFilter(this);
  }
}

void QtControlView::watch_line_caret(QLineEdit* e, int id) {
  auto moved = [this, id, e] {
    if (!events_.caret_moved) return;
    const int caret = e->cursorPosition();
    int anchor = caret;
    // Qt gives the two ends of a selection but not which one is the anchor; it is the end where
    // the caret is not. With 2 to 5 selected and the caret at 2, the anchor is 5. A single line
    // has no CR LF, so the positions need no conversion.
    if (e->hasSelectedText()) anchor = e->selectionStart() == caret ? e->selectionEnd() : e->selectionStart();
    events_.caret_moved(id, anchor, caret);
  };
  // Both signals are needed, since the selection can change while the caret stays, and the
  // reverse. One action may therefore report twice.
  QObject::connect(e, &QLineEdit::cursorPositionChanged, this, moved);
  QObject::connect(e, &QLineEdit::selectionChanged, this, moved);
}

// A template because QPlainTextEdit and QTextEdit offer the same functions without a common base
// that declares them. Positions are counted against the whole current text, so that CR LF counts
// as two.
template <typename Edit>
void QtControlView::watch_caret(Edit* e, int id) {
  auto moved = [this, id, e] {
    if (!events_.caret_moved) return;
    const QTextCursor cur = e->textCursor();
    const QString text = e->toPlainText();
    events_.caret_moved(id, runtime_pos(text, cur.anchor()), runtime_pos(text, cur.position()));
  };
  QObject::connect(e, &Edit::cursorPositionChanged, this, moved);
  QObject::connect(e, &Edit::selectionChanged, this, moved);
}

bool QtControlView::create(int id, int kind, int parent, const Rect& r, const std::string& text,
                           int variant) {
  QWidget* p = container(parent);
  // A control cannot be made without a container, but a window can: it then has no owner.
  if (!p && !is_window(kind)) return false;
  QWidget* w = nullptr;
  switch (kind) {
    case kWindow:
    case kDialog: {
      auto* t = new TableWindow(widget(parent), id, &events_);
      // The customize hint takes away the default title-bar buttons, so this kind has a title and
      // no close button.
      if (kind == kDialog) t->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      t->setWindowTitle(qs(text));
      t->setAutoFillBackground(true);
      t->setGeometry(r.left, r.top, r.width(), r.height());
      t->show();
      w = t;
      break;
    }
    case kButton: case kDefButton: case kIconButton: case kToggleButton: {
      auto* b = new TurnedButton(qs(text), p);
      if (kind == kDefButton) b->setDefault(true);
      if (kind == kIconButton || kind == kToggleButton) b->setCheckable(true);
      QObject::connect(b, &QPushButton::clicked, this, [this, id, b] {
        // Push-like buttons keep the state the runtime gives them.
        if (Control* c = find(id); c && b->isCheckable()) {
          // Qt has already flipped the button when `clicked` arrives. The state last given to
          // set_check is put back, and the runtime decides what the click means.
          QSignalBlocker block(b);
          b->setChecked(c->check == 1);
        }
        if (events_.clicked) events_.clicked(id);
      });
      w = b;
      break;
    }
    case kCheckBox: case kCheckBox3: {
      auto* b = new TurnedCheckBox(qs(text), p);
      b->setTristate(kind == kCheckBox3);
      QObject::connect(b, &QCheckBox::clicked, this, [this, id, b] {
        // The same codes as in set_check: 0 off, 1 on, 2 in between. Unlike with the push-like
        // buttons, Qt's new state stands and is reported.
        const int state = b->checkState() == Qt::Checked ? 1 : b->checkState() == Qt::PartiallyChecked ? 2 : 0;
        if (events_.check_changed) events_.check_changed(id, state);
      });
      w = b;
      break;
    }
    case kRadio: case kRadioGroup: {
      auto* b = new TurnedRadio(qs(text), p);
      // Otherwise Qt would switch off the other radio buttons of the same parent by itself, and
      // would not let set_check turn off the one that is on. Which buttons form a group is left to
      // the runtime.
      b->setAutoExclusive(false);
      QObject::connect(b, &QRadioButton::clicked, this, [this, id] {
        if (events_.check_changed) events_.check_changed(id, 1);
      });
      w = b;
      break;
    }
    case kEdit: {
      auto* e = new QLineEdit(qs(text), p);
      // Sent for the user's typing and not for setText, so set_text causes no report here.
      QObject::connect(e, &QLineEdit::textEdited, this, [this, id](const QString& s) {
        if (events_.text_edited) events_.text_edited(id, s.toStdString());
      });
      watch_line_caret(e, id);
      w = e;
      break;
    }
    case kMemo: case kRichMemo: {
      auto* e = new QPlainTextEdit(p);
      // Set before the signal is connected, so the first text is not reported as an edit.
      // textChanged also fires for changes made by code, which is why set_text and set_rich_text
      // block signals.
      e->setPlainText(to_lf(text));
      if (kind == kRichMemo) e->setLineWrapMode(QPlainTextEdit::NoWrap);
      QObject::connect(e, &QPlainTextEdit::textChanged, this, [this, id, e] {
        if (events_.text_edited) events_.text_edited(id, to_crlf(e->toPlainText()));
      });
      watch_caret(e, id);
      w = e;
      break;
    }
    case kRichEdit: {
      auto* e = new QTextEdit(p);
      // Pasted text arrives without its formatting; formats come from set_rich_text.
      e->setAcceptRichText(false);
      e->setPlainText(to_lf(text));
      QObject::connect(e, &QTextEdit::textChanged, this, [this, id, e] {
        if (events_.text_edited) events_.text_edited(id, to_crlf(e->toPlainText()));
      });
      watch_caret(e, id);
      w = e;
      break;
    }
    case kGroupBox:
      w = new QGroupBox(qs(text), p);
      // A group box may lie over controls of the same parent; this lets the mouse through to them.
      w->setAttribute(Qt::WA_TransparentForMouseEvents);
      break;
    case kListBox: {
      auto* l = new QListWidget(p);
      // The row is -1 when no row is current, and is passed on like that.
      QObject::connect(l, &QListWidget::currentRowChanged, this, [this, id](int row) {
        if (events_.selection_changed) events_.selection_changed(id, row);
      });
      w = l;
      break;
    }
    case kComboList: {
      auto* c = new ComboList(p);
      QObject::connect(c->list, &QListWidget::currentRowChanged, this, [this, id, c](int row) {
        // The chosen line is copied into the edit field; with no row chosen, the typed text stays.
        // The field is blocked so that the copy gives no caret report.
        if (row >= 0) {
          QSignalBlocker block(c->edit);
          c->edit->setText(c->list->item(row)->text());
        }
        if (events_.selection_changed) events_.selection_changed(id, row);
      });
      QObject::connect(c->edit, &QLineEdit::textEdited, this, [this, id](const QString& s) {
        if (events_.text_edited) events_.text_edited(id, s.toStdString());
      });
      watch_line_caret(c->edit, id);
      w = c;
      break;
    }
    case kComboBox: case kComboEdit: {
      auto* c = new QComboBox(p);
      c->setEditable(kind != kComboBox);
      // Sent when the user picks an entry, even the same one again, and not when code changes the
      // index.
      QObject::connect(c, &QComboBox::activated, this, [this, id](int index) {
        if (events_.selection_changed) events_.selection_changed(id, index);
      });
      // A box that is not editable has no line edit to connect to.
      if (kind != kComboBox) {
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& s) {
          if (events_.text_edited) events_.text_edited(id, s.toStdString());
        });
        watch_line_caret(c->lineEdit(), id);
      }
      w = c;
      break;
    }
    case kLabel: {
      auto* l = new AngledLabel(qs(text), p);
      l->setAlignment(variant == 1 ? Qt::AlignHCenter | Qt::AlignTop
                      : variant == 2 ? Qt::AlignRight | Qt::AlignTop
                                     : Qt::AlignLeft | Qt::AlignTop);
      // Without this Qt would guess the format and read a text such as "<b>x</b>" as markup.
      l->setTextFormat(Qt::PlainText);
      w = l;
      break;
    }
    case kIconStatic: case kImageBox: {
      auto* l = new QLabel(p);
      l->setAlignment(Qt::AlignCenter);
      // An image box stretches its picture to the control's size; an icon keeps its own size in
      // the middle.
      if (kind == kImageBox) l->setScaledContents(true);
      w = l;
      break;
    }
    case kProgress: {
      auto* b = new QProgressBar(p);
      b->setRange(0, 100);
      b->setTextVisible(false);
      w = b;
      break;
    }
    case kTrackbar: case kTrackbarVert: {
      auto* s = new QSlider(kind == kTrackbar ? Qt::Horizontal : Qt::Vertical, p);
      // The range stays as set here, since set_value passes over a trackbar's limits. The
      // mirroring of vertical positions as 100 - v rests on it: 30 from the bottom is 70 from the
      // top.
      s->setRange(0, 100);
      s->setTickInterval(10);
      s->setPageStep(10);
      s->setTickPosition(kind == kTrackbar ? QSlider::TicksBelow : QSlider::TicksRight);
      QObject::connect(s, &QSlider::valueChanged, this, [this, id, kind](int v) {
        // The runtime counts a vertical trackbar's position from the top.
        if (events_.value_changed) events_.value_changed(id, kind == kTrackbarVert ? 100 - v : v);
      });
      w = s;
      break;
    }
    case kTable: {
      auto* t = new QTableWidget(p);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->setSelectionBehavior(QAbstractItemView::SelectRows);
      t->setEditTriggers(QAbstractItemView::NoEditTriggers);
      t->verticalHeader()->hide();
      t->horizontalHeader()->setSectionsClickable(false);
      // Fires when the current cell changes, so a move along a row reports that row again. A row
      // of -1, for no current cell, is not reported.
      QObject::connect(t, &QTableWidget::currentCellChanged, this, [this, id](int row, int, int, int) {
        if (events_.selection_changed && row >= 0) events_.selection_changed(id, row);
      });
      w = t;
      break;
    }
    case kScrollBar: case kScrollBarVert: {
      auto* s = new QScrollBar(kind == kScrollBar ? Qt::Horizontal : Qt::Vertical, p);
      QObject::connect(s, &QScrollBar::actionTriggered, this, [this, id, s](int action) {
        const int before = s->value();
        // At this moment Qt has moved the slider position but not yet the value, so
        // sliderPosition() is where the action would lead: a step of 1 from 10 reports 11.
        if (events_.scrolled) events_.scrolled(id, scroll_action(action), s->sliderPosition());
        // The runtime sets the position itself; Qt's own step is undone.
        const QVariant set = s->property("zk_value");
        // set_value may have run inside the callback, so its latest position is taken from the
        // property; `before` serves until it has been called once. If the runtime did not accept
        // the 11, the bar is back at 10.
        s->setSliderPosition(set.isValid() ? set.toInt() : before);
      });
      w = s;
      break;
    }
    case kTabs: {
      auto* t = new QTabBar(p);
      t->setExpanding(false);
      QObject::connect(t, &QTabBar::currentChanged, this, [this, id](int index) {
        // The index is -1 when no tab is left, which is no choice of the user's.
        if (events_.selection_changed && index >= 0) events_.selection_changed(id, index);
      });
      w = t;
      break;
    }
    default:
      return false;
  }
  // Windows were placed and shown in their own case above.
  if (!is_window(kind)) {
    w->setGeometry(r.left, r.top, r.width(), r.height());
    w->show();
  }
  // The record must be there before the filter is installed: eventFilter looks up the kind with
  // controls_[id], which would add an empty record for an id it does not find.
  controls_[id] = Control{w, nullptr, kind, 0};
  watch(w, id);
  return true;
}

void QtControlView::destroy(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  if (it->second.widget) {
    // Deleting a widget can send it last events, such as the loss of focus; without the filter
    // those sent to the widget itself do not reach the runtime.
    it->second.widget->removeEventFilter(this);
    delete it->second.widget.data();
  }
  // The widget is a child of its frame, so it goes first and leaves an empty frame to delete.
  if (it->second.frame) delete it->second.frame.data();
  // Controls inside a destroyed window keep their records, with null widgets, until they are
  // destroyed by their own ids; find treats them as absent.
  controls_.erase(it);
}

void QtControlView::set_geometry(int id, const Rect& r) {
  // outer() takes in the edge frame, so the rectangle includes the edges; the frame fits the
  // widget inside when it is resized.
  if (Control* c = find(id)) c->outer()->setGeometry(r.left, r.top, r.width(), r.height());
}

void QtControlView::set_visible(int id, bool visible) {
  if (Control* c = find(id)) c->outer()->setVisible(visible);
}

void QtControlView::set_enabled(int id, bool enabled) {
  if (id == 0) {
    main_->setEnabled(enabled);
    return;
  }
  if (Control* c = find(id)) c->widget->setEnabled(enabled);
}

void QtControlView::set_read_only(int id, bool read_only) {
  Control* c = find(id);
  if (!c) return;
  // The three classes have no common setReadOnly. Other kinds, combo boxes included, are left as
  // they are.
  if (auto* e = qobject_cast<QLineEdit*>(c->widget)) e->setReadOnly(read_only);
  if (auto* e = qobject_cast<QPlainTextEdit*>(c->widget)) e->setReadOnly(read_only);
  if (auto* e = qobject_cast<QTextEdit*>(c->widget)) e->setReadOnly(read_only);
}

void QtControlView::set_text(int id, const std::string& utf8) {
  Control* c = find(id);
  if (!c) return;
  QWidget* w = c->widget;
  // This silences the widget itself but not the fields inside it, so the kinds with an inner edit
  // field block that one separately below.
  QSignalBlocker block(w);
  if (is_window(c->kind)) w->setWindowTitle(qs(utf8));
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(qs(utf8));
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(qs(utf8));
  else if (c->kind == kComboList) {
    auto* cl = static_cast<ComboList*>(w);
    QSignalBlocker inner(cl->edit);
    cl->edit->setText(qs(utf8));
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    // Setting the same text again would send the caret to the start and clear the undo history, so
    // it is skipped. The comparison is made with LF lines, the form Qt gives back.
    if (e->toPlainText() != to_lf(utf8)) e->setPlainText(to_lf(utf8));
  } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
    if (e->toPlainText() != to_lf(utf8)) e->setPlainText(to_lf(utf8));
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(qs(utf8));
  else if (auto* cb = qobject_cast<QComboBox*>(w)) {
    // A box that is not editable shows one of its entries, so a free text does not apply;
    // set_selection chooses the entry.
    if (cb->isEditable()) {
      QSignalBlocker inner(cb->lineEdit());
      cb->setEditText(qs(utf8));
    }
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    // Icons and image boxes are labels too, and a text would replace their picture.
    if (c->kind == kLabel) l->setText(qs(utf8));
  }
}

void QtControlView::set_rich_text(int id, const std::vector<RichSpan>& spans) {
  Control* c = find(id);
  auto* e = c ? qobject_cast<QTextEdit*>(c->widget) : nullptr;
  if (!e) return;
  QSignalBlocker block(e);
  e->clear();
  QTextCursor cur(e->document());
  const QTextCharFormat base = cur.charFormat();
  for (const RichSpan& sp : spans) {
    // Starting from the base format keeps one span's attributes from running into the next. A size
    // of 24 half-points, which is 12 points, becomes 24 * 2 / 3 = 16 pixels.
    QTextCharFormat f = base;
    f.setFontWeight(sp.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(sp.italic);
    f.setFontUnderline(sp.underline);
    f.setFontStrikeOut(sp.strikeout);
    f.setVerticalAlignment(sp.script > 0   ? QTextCharFormat::AlignSuperScript
                           : sp.script < 0 ? QTextCharFormat::AlignSubScript
                                           : QTextCharFormat::AlignNormal);
    if (!sp.face.empty()) f.setFontFamilies(QStringList{qs(sp.face)});
    // Sizes are points on a 96-dpi screen, as the field's pixel fonts are.
    if (sp.half_points > 0) f.setProperty(QTextFormat::FontPixelSize, std::max(1, sp.half_points * 2 / 3));
    if (sp.has_colour) f.setForeground(qc(sp.colour));
    cur.insertText(to_lf(sp.utf8), f);
  }
  // Shows the field from its beginning, with the caret there, and not from the last inserted span.
  e->moveCursor(QTextCursor::Start);
}

// Replacing the lines loses the old selection, so a caller that wants one must call set_selection
// afterwards.
void QtControlView::set_lines(int id, const std::vector<std::string>& lines) {
  Control* c = find(id);
  if (!c) return;
  QSignalBlocker block(c->widget);
  if (c->kind == kComboList) {
    auto* cl = static_cast<ComboList*>(c->widget.data());
    // Clearing and filling change the current row; unblocked, the handler from create would report
    // that as the user's choice and could overwrite the edit field.
    QSignalBlocker inner(cl->list);
    cl->list->clear();
    for (const std::string& s : lines) cl->list->addItem(qs(s));
  } else if (auto* l = qobject_cast<QListWidget*>(c->widget)) {
    l->clear();
    for (const std::string& s : lines) l->addItem(qs(s));
  } else if (auto* cb = qobject_cast<QComboBox*>(c->widget)) {
    // Clearing the box also clears its edit field, so what the user typed is kept aside and put
    // back after the new entries are in.
    const QString edit = cb->isEditable() ? cb->currentText() : QString();
    cb->clear();
    for (const std::string& s : lines) cb->addItem(qs(s));
    if (cb->isEditable()) cb->setEditText(edit);
  } else if (auto* t = qobject_cast<QTabBar*>(c->widget)) {
    while (t->count() > 0) t->removeTab(t->count() - 1);
    for (const std::string& s : lines) t->addTab(qs(s));
  }
}

void QtControlView::set_selection(int id, int index) {
  Control* c = find(id);
  if (!c) return;
  QSignalBlocker block(c->widget);
  if (c->kind == kComboList) {
    auto* cl = static_cast<ComboList*>(c->widget.data());
    QSignalBlocker inner(cl->list);
    // With the list blocked, the handler that copies the row into the edit field does not run; the
    // field's text has to come through set_text.
    cl->list->setCurrentRow(index);
  } else if (auto* l = qobject_cast<QListWidget*>(c->widget)) l->setCurrentRow(index);
  else if (auto* cb = qobject_cast<QComboBox*>(c->widget)) {
    // An index of -1 would wipe the text of an editable box, so it is skipped there; in a plain
    // box it shows that nothing is chosen.
    if (!cb->isEditable() || index >= 0) cb->setCurrentIndex(index);
  } else if (auto* t = qobject_cast<QTabBar*>(c->widget)) {
    if (index >= 0) t->setCurrentIndex(index);
  }
}

void QtControlView::set_caret(int id, int anchor, int caret) {
  Control* c = find(id);
  if (!c) return;
  QSignalBlocker block(c->widget);
  QLineEdit* line = qobject_cast<QLineEdit*>(c->widget);
  // The edit field of a combo box.
  if (auto* cl = dynamic_cast<ComboList*>(c->widget.data())) line = cl->edit;
  else if (auto* cb = qobject_cast<QComboBox*>(c->widget)) line = cb->lineEdit();
  if (auto* e = line) {
    QSignalBlocker block_line(e);
    // Equal positions mean a caret without a selection. Otherwise the length may be negative:
    // anchor 5 and caret 2 give setSelection(5, -3), which selects 2 to 5 and leaves the caret at
    // 2.
    if (anchor == caret) e->setCursorPosition(caret);
    else e->setSelection(anchor, caret - anchor);
    return;
  }
  auto place = [anchor, caret](auto* e) {
    const QString text = e->toPlainText();
    QTextCursor cur = e->textCursor();
    // The first call moves anchor and caret together; the second moves the caret alone, which
    // makes the selection. Both positions arrive in the runtime's count, with CR LF as two.
    cur.setPosition(qt_pos(text, anchor));
    cur.setPosition(qt_pos(text, caret), QTextCursor::KeepAnchor);
    e->setTextCursor(cur);
    e->ensureCursorVisible();
  };
  if (auto* e = qobject_cast<QPlainTextEdit*>(c->widget)) place(e);
  else if (auto* e = qobject_cast<QTextEdit*>(c->widget)) place(e);
}

void QtControlView::set_check(int id, int state) {
  Control* c = find(id);
  if (!c) return;
  // Kept for the click handler in create, which puts a checkable button back to this state.
  c->check = state;
  QSignalBlocker block(c->widget);
  if (auto* b = qobject_cast<QCheckBox*>(c->widget)) {
    b->setCheckState(state == 2 ? Qt::PartiallyChecked : state == 1 ? Qt::Checked : Qt::Unchecked);
  } else if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) {
    // Radio buttons come here as well, and state 2 counts as off. A plain push button is not
    // checkable and just keeps the number in its record.
    if (b->isCheckable()) b->setChecked(state == 1);
  }
}

void QtControlView::set_value(int id, int value, int minimum, int maximum, int page) {
  Control* c = find(id);
  if (!c) return;
  QSignalBlocker block(c->widget);
  if (auto* b = qobject_cast<QProgressBar*>(c->widget)) {
    b->setRange(minimum, maximum);
    b->setValue(value);
  } else if (auto* s = qobject_cast<QScrollBar*>(c->widget)) {
    s->setRange(minimum, maximum);
    // At least 1, so that the bar can be moved. The single step is a tenth of the page: a page of
    // 50 gives 5, one of 5 gives 1.
    s->setPageStep(std::max(1, page));
    s->setSingleStep(std::max(1, page / 10));
    // The scroll handler in create goes back to this property after an action, so a position set
    // from inside its callback stands.
    s->setProperty("zk_value", value);
    s->setValue(value);
    s->setSliderPosition(value);
  } else if (auto* s = qobject_cast<QSlider*>(c->widget)) {
    s->setValue(c->kind == kTrackbarVert ? 100 - value : value);
  }
}

void QtControlView::set_table(int id, const TableContents& t) {
  Control* c = find(id);
  if (!c) return;
  auto* w = qobject_cast<QTableWidget*>(c->widget);
  if (!w) return;
  QSignalBlocker block(w);
  // The titles decide the number of columns. `widths`, `aligns` and each row must hold at least
  // that many entries, as they are indexed by column without a check.
  const int columns = int(t.titles.size());
  w->setColumnCount(columns);
  w->setRowCount(int(t.rows.size()));
  QStringList titles;
  for (const std::string& s : t.titles) titles << qs(s);
  w->setHorizontalHeaderLabels(titles);
  w->horizontalHeader()->setVisible(t.header);
  for (int col = 0; col < columns; ++col) w->setColumnWidth(col, t.widths[size_t(col)]);
  for (int row = 0; row < int(t.rows.size()); ++row) {
    for (int col = 0; col < columns; ++col) {
      // Not the numbering of a label's variant: here 1 is right and 2 is centred, there it is the
      // other way round.
      const int a = t.aligns[size_t(col)];
      auto* item = new QTableWidgetItem(qs(t.rows[size_t(row)][size_t(col)]));
      item->setTextAlignment((a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) |
                             Qt::AlignVCenter);
      item->setForeground(qc(t.text));
      w->setItem(row, col, item);
    }
  }
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, qc(t.background));
  pal.setColor(QPalette::Text, qc(t.text));
  w->setPalette(pal);
  // An index outside the rows, such as -1, leaves the selection alone.
  if (t.selected >= 0 && t.selected < int(t.rows.size())) {
    w->selectRow(t.selected);
    w->scrollToItem(w->item(t.selected, 0));
  }
}

void QtControlView::set_font(int id, const ControlFont& f) {
  Control* c = find(id);
  if (!c) return;
  QFont font;
  // A family with a positive em wins; otherwise the font is put together from the flags and the
  // height below.
  if (!f.family.empty() && f.em > 0) {
    // The face of the runtime's own text, by its family, at its em.
    font.setFamily(qs(f.family));
    font.setPixelSize(std::max(1, int(std::lround(f.em))));
    // Differences up to one hundredth are left out. A scale of 0.85 becomes a stretch of 85
    // percent; 1 to 4000 is the range Qt accepts.
    if (f.x_scale > 0 && std::abs(f.x_scale - 1) > 0.01)
      font.setStretch(std::clamp(int(std::lround(f.x_scale * 100)), 1, 4000));
  } else {
    // The two flags are read together: both set mean the user's own face, one alone gives Courier
    // New or Times New Roman, and none leaves Arial.
    QString family = QStringLiteral("Arial");
    if (f.serif && f.courier) family = qs(f.user_face);
    else if (f.courier) family = QStringLiteral("Courier New");
    else if (f.serif) family = QStringLiteral("Times New Roman");
    font.setFamily(family);
    // The default height is the fixed 14-pixel font of the runtime's texts.
    font.setPixelSize(f.height == 16 ? 14 : std::max(1, f.height));
    // A factor of zero or less leaves the face at its normal width.
    if (f.width_factor > 0) font.setStretch(std::clamp(int(f.width_factor * 100), 1, 4000));
  }
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeout);
  c->widget->setFont(font);
  // Edit fields, lists, tables and tabs show their text level: a field
  // edited or chosen from in turned lines is no field a user can work.
  if (auto* t = dynamic_cast<Turned*>(c->widget.data())) t->set_angle(f.angle);
}

void QtControlView::set_colours(int id, Rgb text, Rgb background) {
  Control* c = find(id);
  if (!c) return;
  QPalette pal = c->widget->palette();
  // Widgets read different roles: labels WindowText and Window, buttons ButtonText, fields and
  // lists Text and Base. Setting them all spares a case for each kind.
  pal.setColor(QPalette::WindowText, qc(text));
  pal.setColor(QPalette::ButtonText, qc(text));
  pal.setColor(QPalette::Text, qc(text));
  pal.setColor(QPalette::Window, qc(background));
  pal.setColor(QPalette::Base, qc(background));
  c->widget->setPalette(pal);
  // Labels and windows do not paint the Window colour by themselves; without this the background
  // would not show.
  if (qobject_cast<QLabel*>(c->widget) || is_window(c->kind)) c->widget->setAutoFillBackground(true);
}

void QtControlView::set_icon(int id, uintptr_t icon) {
  Control* c = find(id);
  if (!c || !icon) return;
  // The handle is the address of a QIcon, which must still exist during this call; the widget then
  // has its own copy. A handle of 0 was turned away above, so it does not remove an icon.
  const QIcon& i = *reinterpret_cast<const QIcon*>(icon);
  if (is_window(c->kind)) c->widget->setWindowIcon(i);
  else if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) {
    b->setIcon(i);
    b->setIconSize(QSize(32, 32));
  } else if (auto* l = qobject_cast<QLabel*>(c->widget)) {
    l->setPixmap(i.pixmap(32, 32));
  }
}

void QtControlView::set_image(int id, const std::vector<uint8_t>& rgb, int width, int height) {
  Control* c = find(id);
  auto* l = c ? qobject_cast<QLabel*>(c->widget) : nullptr;
  // The rows must lie without padding: a picture of 10 by 4 needs 120 bytes. A shorter buffer, or
  // an empty size, leaves the old picture.
  if (!l || width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) return;
  // QImage expects rows padded to 4 bytes unless told otherwise, hence the explicit row length. It
  // refers to the caller's bytes without owning them.
  const QImage img(rgb.data(), width, height, width * 3, QImage::Format_RGB888);
  l->setPixmap(QPixmap::fromImage(img.copy()));
}

void QtControlView::set_focus(int id) {
  // find comes first so that controls_[id] is reached for a record that exists; the index operator
  // would add one for an unknown id.
  if (id == 0 || (find(id) && is_window(controls_[id].kind))) {
    // A window takes the focus itself: none of its controls keeps it, and
    // when the window is activated again (a dialog window in front of it
    // closed) the focus does not move on to its first control.
    QWidget* w = widget(id);
    if (!w) return;
    w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (Control* c = find(id)) c->widget->setFocus(Qt::OtherFocusReason);
}

void QtControlView::set_edges(int id, int edges) {
  Control* c = find(id);
  // Windows get their border from set_window_flags.
  if (!c || is_window(c->kind)) return;
  QWidget* w = c->widget;
  // The runtime's edges take the place of the widget's own frame.
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setFrame(false);
  else if (auto* f = qobject_cast<QFrame*>(w)) f->setFrameShape(QFrame::NoFrame);
  else if (auto* cb = qobject_cast<QComboBox*>(w)) cb->setFrame(false);
  if (!c->frame) {
    // The frame takes the widget's place, its stacking and its visibility.
    QWidget* parent = w->parentWidget();
    auto* frame = new EdgeFrame(parent);
    frame->setGeometry(w->geometry());
    // The stacking can only be copied while both are still children of the same parent.
    if (parent) frame->stackUnder(w);
    // Visibility and focus are read before setParent, which hides the widget and takes its focus
    // away. The frame then takes over the visibility, while the widget inside is simply shown.
    const bool shown = w->isVisibleTo(parent);
    const bool focused = w->hasFocus();
    w->setParent(frame);
    frame->hold(w);
    w->show();
    frame->setVisible(shown);
    if (focused) w->setFocus(Qt::OtherFocusReason);
    c->frame = frame;
  }
  // Edges of 0 keep an existing frame, with no width, so the widget fills it and later changes
  // need no new parent.
  static_cast<EdgeFrame*>(c->frame.data())->set_edges(edges);
}

void QtControlView::set_window_flags(int id, bool caption, bool frame, bool, bool topmost) {
  Control* c = find(id);
  if (!c || !is_window(c->kind)) return;
  // The flags start afresh, so those that create gave a kDialog window are not carried over.
  Qt::WindowFlags f = Qt::Dialog;
  // A window without a caption but with a frame keeps the normal one, since Qt's hint removes both
  // at once.
  if (!caption && !frame) f |= Qt::FramelessWindowHint;
  if (topmost) f |= Qt::WindowStaysOnTopHint;
  // Changing the flags makes Qt hide the window, so one that was visible has to be shown again.
  const bool shown = c->widget->isVisible();
  c->widget->setWindowFlags(f);
  if (shown) c->widget->show();
}

bool QtControlView::grab(int id, std::string& rgb, int& width, int& height) {
  QWidget* w = id == 0 ? main_->client_widget() : widget(id);
  if (!w) return false;
  // The widget is rendered with its children, so what lies over it on the screen does not matter.
  // On a scaled screen the picture can be larger than the widget; its own size is what is
  // returned.
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB888);
  width = img.width();
  height = img.height();
  rgb.resize(size_t(width) * size_t(height) * 3);
  // Copied row by row because QImage pads its rows to 4 bytes: 5 pixels take 15 bytes here and 16
  // there.
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgb[size_t(y) * size_t(width) * 3], img.constScanLine(y), size_t(width) * 3);
  return true;
}

// True keeps the event from the widget, false lets Qt go on with it. Watched widgets carry the id
// of their control; an object without the property is passed over.
bool QtControlView::eventFilter(QObject* watched, QEvent* e) {
  const QVariant v = watched->property("zk_entry");
  if (!v.isValid()) return false;
  const int id = v.toInt();
  switch (e->type()) {
    case QEvent::FocusIn:
      // Focus is reported for controls and not for windows. The answer is false in either case, so
      // Qt's own focus handling still runs.
      if (events_.focus_in && !is_window(controls_[id].kind)) events_.focus_in(id);
      return false;
    case QEvent::FocusOut:
      if (events_.focus_out && !is_window(controls_[id].kind)) events_.focus_out(id);
      return false;
    case QEvent::MouseButtonRelease: {
      const int kind = controls_[id].kind;
      // Labels have no click signal, so the release of a mouse button counts as one. The release
      // also goes on to the input callback below.
      if ((kind == kLabel || kind == kIconStatic || kind == kImageBox) && events_.clicked)
        events_.clicked(id);
      break;
    }
    default:
      break;
  }
  // With no input callback, or for an event that propagated() picks out, Qt carries on alone.
  if (!events_.input || propagated(watched, e)) return false;
  InputEvent in;
  auto* from = qobject_cast<QWidget*>(watched);
  if (!translate_input(e, from, in)) return false;
  // Relies on the order of the kinds in InputEvent: those from MouseMove on carry a position.
  if (in.kind >= InputEvent::MouseMove) {
    // Positions count in the control's whole rectangle (edges included),
    // wherever inside it the widget that got the message lies.
    if (Control* c = find(id); c && from && from != c->outer() && c->outer()->isAncestorOf(from)) {
      // A click at (5, 7) in a widget that lies 3 pixels inside its edges is reported as (8, 10).
      const QPoint o = from->mapTo(c->outer(), QPoint(0, 0));
      in.x += o.x();
      in.y += o.y();
    }
  }
  // An event the runtime takes does not reach the widget, and a key press taken here sends no Char
  // events.
  if (events_.input(id, in)) return true;
  if (e->type() == QEvent::KeyPress) {
    // One key press can give several characters or none, and each code point becomes its own Char
    // event. The UCS-4 form joins surrogate pairs into one.
    for (const char32_t ch : static_cast<QKeyEvent*>(e)->text().toUcs4()) {
      // Of the control characters only backspace, tab, return and escape pass; the 3 that Ctrl+C
      // produces is dropped.
      if (ch < 32 && ch != 8 && ch != 9 && ch != 13 && ch != 27) continue;
      InputEvent c;
      c.kind = InputEvent::Char;
      c.key = int(ch);
      c.system = in.system;
      // The answer is not used: the widget still gets the key press after its characters were
      // offered.
      events_.input(id, c);
    }
  }
  return false;
}

// ---- Standard dialogs

int qt_message_box(const MessageBoxRequest& r, QWidget* owner) {
  QMessageBox box(owner);
  box.setWindowTitle(qs(r.caption));
  box.setText(qs(r.text));
  static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                            QMessageBox::Question, QMessageBox::Warning,
                                            QMessageBox::Information};
  // An icon number outside the table is moved to its nearest end.
  box.setIcon(icons[std::clamp(r.icon, 0, 4)]);
  struct B {
    QMessageBox::StandardButton button;
    int result;
  };
  // Pairs Qt's buttons with the numbers the caller gets. The order within a set matters, because
  // default_button counts along it.
  std::vector<B> set;
  switch (r.buttons) {
    case 1: set = {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}}; break;
    case 2: set = {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}}; break;
    case 3: set = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}}; break;
    case 4: set = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}}; break;
    case 5: set = {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}}; break;
    default: set = {{QMessageBox::Ok, 1}}; break;
  }
  QMessageBox::StandardButtons all;
  for (const B& b : set) all |= b.button;
  box.setStandardButtons(all);
  // Clamped to the set: 5 with Yes and No makes No the default.
  box.setDefaultButton(set[size_t(std::clamp(r.default_button, 0, int(set.size()) - 1))].button);
  const int pressed = box.exec();
  for (const B& b : set)
    if (pressed == b.button) return b.result;
  // Closed without a button: Escape's answer.
  for (const B& b : set)
    if (b.result == 2) return 2;
  // A box with OK alone counts as answered with OK; a larger set without Cancel gives 0.
  return set.size() == 1 ? 1 : 0;
}

// `answer` goes in as the first text and comes back changed only when the result is 1; after a
// cancel it is as it was.
int qt_text_dialog(TextDialogRequest& r, QWidget* owner) {
  QDialog d(owner);
  d.setWindowTitle(qs(r.caption));
  auto* layout = new QVBoxLayout(&d);
  for (const std::string& line : r.lines) {
    auto* l = new QLabel(qs(line), &d);
    l->setAlignment(Qt::AlignHCenter);
    layout->addWidget(l);
  }
  auto* edit = new QLineEdit(qs(r.answer), &d);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(&d);
  QPushButton* ok = buttons->addButton(qs(r.ok_caption), QDialogButtonBox::AcceptRole);
  buttons->addButton(qs(r.cancel_caption), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  // Without an owner, Qt chooses the place.
  if (owner) d.move(owner->geometry().center() - d.rect().center());
  if (d.exec() != QDialog::Accepted) return 0;
  r.answer = edit->text().toStdString();
  return 1;
}

std::string qt_file_dialog(const FileDialogRequest& r, QWidget* owner) {
  QFileDialog d(owner);
  // Qt's own dialog: the runtime's drives and names are what it shows.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setOption(QFileDialog::ReadOnly, false);
  if (!r.caption.empty()) d.setWindowTitle(qs(r.caption));
  d.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening may not.
  d.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QStringList filters;
  for (const FileFilter& f : r.filters) {
    QString p = qs(f.pattern);
    // Qt separates patterns with spaces: "*.txt;*.dat" described as "Texts" becomes "Texts (*.txt
    // *.dat)".
    p.replace(';', ' ');
    filters << qs(f.description) + QStringLiteral(" (") + p + QStringLiteral(")");
  }
  d.setNameFilters(filters);
  if (r.selected_filter >= 0 && r.selected_filter < filters.size()) d.selectNameFilter(filters[r.selected_filter]);
  if (!r.default_extension.empty()) d.setDefaultSuffix(qs(r.default_extension));
  if (!r.folder.empty()) d.setDirectory(qs(r.folder));
  // After setDirectory, so that a bare file name is looked for in the requested folder.
  d.selectFile(qs(r.file_name));
  // A cancelled dialog gives an empty string.
  if (d.exec() != QDialog::Accepted) return std::string();
  const QStringList chosen = d.selectedFiles();
  return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

namespace {

// The find dialog: its events are its own (the runtime's input filter does
// not see them), so Tab, Enter and Escape work in it while the program runs.
class FindDialog : public QDialog {
 public:
  FindDialog(const FindRequest& r, QWidget* owner, const FindEvents& events)
      : QDialog(owner), events_(events) {
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    // The dialog frees itself once closed; g_find then turns null, and another can be opened.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(qs(r.text), this);
    // A longer text from the request is cut to this length too.
    edit_->setMaxLength(128);
    layout->addWidget(edit_);
    whole_ = new QCheckBox(QStringLiteral("Match whole word only"), this);
    whole_->setChecked(r.whole_word);
    match_ = new QCheckBox(QStringLiteral("Match case"), this);
    match_->setChecked(r.match_case);
    layout->addWidget(whole_);
    layout->addWidget(match_);
    auto* buttons = new QDialogButtonBox(this);
    find_ = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    find_->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    edit_->selectAll();
  }
  // Closed by the runtime: no report.
  void quietly_close() {
    // Set before close(), which runs done() before it returns.
    quiet_ = true;
    close();
  }

 protected:
  // Enter, the buttons, Escape and the close button all end here. The flag lets the first call
  // through and ignores later ones, so that one dialog gives at most one report.
  void done(int result) override {
    if (finished_) return;
    finished_ = true;
    // The fields are read before QDialog::done, which closes the dialog and starts its deletion.
    FindRequest r;
    r.text = edit_->text().toStdString();
    r.match_case = match_->isChecked();
    r.whole_word = whole_->isChecked();
    QDialog::done(result);
    if (quiet_) return;
    if (result == QDialog::Accepted) {
      if (events_.found) events_.found(r);
    } else if (events_.closed) {
      events_.closed();
    }
  }
  void closeEvent(QCloseEvent* e) override {
    // Closing from the title bar counts as a cancel, so `closed` is reported unless the runtime
    // closed the dialog.
    if (!finished_) done(QDialog::Rejected);
    QDialog::closeEvent(e);
  }

 private:
  // A copy, because the dialog outlives the call that opened it.
  FindEvents events_;
  QLineEdit* edit_;
  QCheckBox *whole_, *match_;
  QPushButton* find_;
  bool quiet_ = false, finished_ = false;
};

// The one find dialog of the process; null when none exists.
QPointer<FindDialog> g_find;

}  // namespace

bool qt_open_find_dialog(const FindRequest& r, QWidget* owner, const FindEvents& events) {
  // While one exists, a second request is refused and the first dialog keeps its text and
  // callbacks.
  if (g_find) return false;
  g_find = new FindDialog(r, owner, events);
  g_find->show();
  g_find->raise();
  g_find->activateWindow();
  return true;
}

void qt_close_find_dialog() {
  // Does nothing when no dialog is open.
  if (g_find) g_find->quietly_close();
}

// Null while there is no find dialog; the pointer is not to be kept, since the dialog deletes
// itself.
QWidget* qt_find_dialog_widget() { return g_find.data(); }

}  // namespace zk::platform::qt
