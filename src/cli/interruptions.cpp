#include "cli/interruptions.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "cli/progress_display.h"
#include "platform/output.h"

namespace lomars {

namespace {

// How long a signal waits for the sending thread's next report before it is reported as things stood.
constexpr auto settleTime = std::chrono::milliseconds(1500);

// Ends the process by `number`, as if it had never been caught. Called from the watching thread, which
// blocks it: raised for that thread alone, the signal waits until it is unblocked, and its default
// action then ends the process.
[[noreturn]] void dieBy(int number) {
  std::signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::raise(number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the default action of SIGINT and SIGTERM ends the process.
  std::_Exit(128 + number);
}

}  // namespace

Interruptions::Interruptions() {
  sigemptyset(&watched_);
  for (int number : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&watched_, number);
  }
  pthread_sigmask(SIG_BLOCK, nullptr, &before_);
  if (sigisemptyset(&watched_)) return;
  // Every signal blocked while the thread starts, so that it inherits them all blocked.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  try {
    watcher_ = std::thread([this] { watch(); });
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their default effect, and say nothing.
  }
  sigset_t mask = before_;
  if (watcher_.joinable())
    for (int number : {SIGINT, SIGTERM})
      if (sigismember(&watched_, number)) sigaddset(&mask, number);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

Interruptions::~Interruptions() {
  if (!watcher_.joinable()) return;
  stopping_ = true;
  // Woken by a signal sent to it alone, which it tells apart from one sent to the process.
  for (int number : {SIGINT, SIGTERM})
    if (sigismember(&watched_, number)) {
      pthread_kill(watcher_.native_handle(), number);
      break;
    }
  watcher_.join();
  // A signal that came meanwhile is still pending for the process: unblocked, it ends it as usual.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void Interruptions::watch() {
  for (;;) {
    siginfo_t info{};
    int number = sigwaitinfo(&watched_, &info);
    if (number < 0) continue;   // EINTR
    // pthread_kill marks its signal as sent by this process (as SI_USER in current glibc, SI_TKILL in
    // older ones); no other process has its id.
    bool fromThisProcess = (info.si_code == SI_USER || info.si_code == SI_TKILL) && info.si_pid == ::getpid();
    if (stopping_ && fromThisProcess) return;
    // Held until the process ends, but for the sending thread's chance to settle a body in flight.
    std::unique_lock<std::mutex> lock(mutex_);
    if (path_ && !bodyWhole_) {
      // Bytes may have gone out since the last report. The next report, which libcurl makes right
      // after each write, settles it in the sending thread, which ends the process there before it
      // can send more. Reports come at least about once a second while a request runs; when none
      // comes, nothing is being written (the file is being opened or checked, a connection made).
      pending_ = number;
      lock.unlock();
      std::this_thread::sleep_for(settleTime);
      lock.lock();
    }
    reportAndDie(number);
  }
}

void Interruptions::reportAndDie(int number) {
  if (path_) {
    if (display_) display_->finish();
    platform::writeWhole(platform::Stream::error, message(*path_, bodyWhole_));
  }
  dieBy(number);
}

void Interruptions::begin(const std::string& path, ProgressDisplay* display) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) reportAndDie(pending_);
  if (display_) display_->finish();   // the line of the path's last request, if it is still there
  path_ = path;
  bodyWhole_ = false;
  display_ = display;
  if (display_) display_->start(path);
}

void Interruptions::progress(std::uint64_t sent, std::uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (total > 0 && sent >= total) bodyWhole_ = true;
  if (pending_) reportAndDie(pending_);
  if (display_) display_->update(sent, total);
}

void Interruptions::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) reportAndDie(pending_);
  if (display_) display_->finish();
  path_.reset();
  display_ = nullptr;
}

std::string Interruptions::message(const std::string& path, bool bodyWhole) {
  // The path as it was given, as in every other line that names one.
  if (bodyWhole) return "lomars: interrupted after the whole body of " + path + " went out; it may have been stored\n";
  return "lomars: interrupted while sending " + path + ", before its whole body went out; it was not stored\n";
}

}  // namespace lomars
