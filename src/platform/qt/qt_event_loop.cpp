// The program thread's event source on Qt: window messages are Qt's
// events, processed inside take(); the program timer is a deadline at the
// nominal tick rate, waited for in Qt's own blocking wait so that a
// waiting program uses no processor time. With the virtual clock no real
// time passes: every look for a tick finds one.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <csignal>

#include "platform/qt/qt_backend.h"

namespace zk::platform::qt {

namespace {

volatile std::sig_atomic_t g_quit_signal = 0;

void on_quit_signal(int signal_number) {
  g_quit_signal = 1;
  quit_signal_arrived(signal_number);
}

class QtEventLoop : public EventLoop {
 public:
  explicit QtEventLoop(bool virtual_time) : virtual_(virtual_time) {
    clock_.start();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    // A signal arriving during the blocking wait is seen by the next
    // wake-up at the latest.
    struct sigaction sa{};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
  }

  void start_timer() override {
    running_ = true;
    next_ = clock_.nsecsElapsed() + kPeriodNs;
  }
  void stop_timer() override {
    running_ = false;
    wake_.stop();
  }
  void post_quit() override { quit_ = true; }

  bool timer_pending() override {
    if (!running_) return false;
    if (virtual_) {
      pending_ = true;
      return true;
    }
    return clock_.nsecsElapsed() >= next_;
  }

  Event take(bool block) override {
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (quit_ || g_quit_signal) {
        quit_ = false;
        g_quit_signal = 0;
        return Event::Quit;
      }
      if (running_) {
        if (virtual_) {
          if (pending_ || block) {
            pending_ = false;
            return Event::Timer;
          }
          return Event::None;
        }
        const qint64 now = clock_.nsecsElapsed();
        if (now >= next_) {
          // One message per expiry; a late timer does not catch up.
          next_ += kPeriodNs;
          if (next_ <= now) next_ = now + kPeriodNs;
          return Event::Timer;
        }
      }
      if (!block) return Event::None;
      // Sleep in Qt's wait until the next tick is due or an event arrives.
      const qint64 left = running_ ? next_ - clock_.nsecsElapsed() : kPeriodNs;
      wake_.start(int(std::clamp<qint64>((left + 999999) / 1000000, 1, 1000)));
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

 private:
  static constexpr qint64 kPeriodNs = qint64(1e9 / kTicksPerSecond);

  bool virtual_;
  bool running_ = false;
  bool pending_ = false;
  bool quit_ = false;
  qint64 next_ = 0;
  QElapsedTimer clock_;
  QTimer wake_;
};

}  // namespace

std::unique_ptr<EventLoop> make_event_loop(bool virtual_time) {
  start_application();
  return std::make_unique<QtEventLoop>(virtual_time);
}

}  // namespace zk::platform::qt
