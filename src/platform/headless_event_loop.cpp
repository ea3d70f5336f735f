#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

#include "platform/event_loop.h"

namespace zk::platform {

namespace {

std::atomic<bool> g_quit_signal{false};

volatile std::sig_atomic_t g_first_signal = 0;

void end_now(int signal_number) {
  static const char kLine[] = "zirko: the program did not end after the signal; ending it\n";
  ssize_t ignored = write(2, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(128 + signal_number);
}

void on_grace_over(int) { end_now(g_first_signal); }

void on_quit_signal(int signal_number) {
  g_quit_signal.store(true, std::memory_order_relaxed);
  quit_signal_arrived(signal_number);
}

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The coarse reading of the same clock: the time of the kernel's last tick,
// behind the precise reading by less than its resolution, and a few times
// cheaper to take. Loops look for the timer every 50 rounds, mostly long
// before it is due.
int64_t coarse_now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How far behind the precise clock the coarse one may be (twice its
// resolution, for a late tick); -1 when it cannot be had.
int64_t coarse_margin_ns() {
  timespec res;
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return -1;
  const int64_t r = int64_t(res.tv_sec) * 1000000000 + res.tv_nsec;
  return r > 0 && r < 20000000 ? 2 * r : -1;
}

class HeadlessLoop : public EventLoop {
 public:
  explicit HeadlessLoop(bool virtual_time) : virtual_(virtual_time) {}

  void start_timer() override {
    running_ = true;
    next_ = now_ns() + kPeriodNs;
  }
  void stop_timer() override { running_ = false; }
  void post_quit() override { quit_ = true; }

  bool timer_pending() override {
    if (!running_) return false;
    if (virtual_) {
      pending_ = true;  // looking for a tick lets one virtual tick pass
      return true;
    }
    // Even the latest time the coarse reading allows is before the end of
    // the period: the precise reading is too.
    if (coarse_margin_ >= 0 && coarse_now_ns() + coarse_margin_ < next_) return false;
    return now_ns() >= next_;
  }

  Event take(bool block) override {
    for (;;) {
      if (quit_ || g_quit_signal.load(std::memory_order_relaxed)) {
        quit_ = false;
        g_quit_signal.store(false, std::memory_order_relaxed);
        return Event::Quit;
      }
      if (!running_) {
        if (!block) return Event::None;
        // No timer: only the quit message can end the wait.
        sleep_ns(kPeriodNs);
        continue;
      }
      if (virtual_) {
        if (pending_ || block) {
          pending_ = false;
          return Event::Timer;
        }
        return Event::None;
      }
      const int64_t now = now_ns();
      if (now >= next_) {
        // One message per expiry; a late timer does not catch up.
        next_ += kPeriodNs;
        if (next_ <= now) next_ = now + kPeriodNs;
        return Event::Timer;
      }
      if (!block) return Event::None;
      sleep_ns(next_ - now);
    }
  }

 private:
  static constexpr int64_t kPeriodNs = int64_t(1e9 / kTicksPerSecond);

  static void sleep_ns(int64_t ns) {
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    // A signal interrupts the sleep, so a quit request is seen at once.
    nanosleep(&ts, nullptr);
  }

  bool virtual_;
  bool running_ = false;
  bool pending_ = false;
  bool quit_ = false;
  int64_t next_ = 0;
  const int64_t coarse_margin_ = coarse_margin_ns();
};

}  // namespace

std::unique_ptr<EventLoop> make_headless_event_loop(bool virtual_time) {
  return std::make_unique<HeadlessLoop>(virtual_time);
}

void quit_signal_arrived(int signal_number) {
  if (g_first_signal != 0) end_now(g_first_signal);
  g_first_signal = signal_number;
  struct sigaction sa{};
  sa.sa_handler = on_grace_over;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(kQuitGraceSeconds);
}

void install_quit_signals() {
  struct sigaction sa{};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked wait wakes up
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Output to a pipe nobody reads fails as a write and does not end the
  // process: the program never sees it, and the teardown still runs.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace zk::platform
