#include "platform/interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace lomars::platform {

constexpr int watchedSignals[] = {SIGINT, SIGTERM};

struct InterruptWatch::State {
  Handler handler;
  sigset_t watched{};
  sigset_t before{};   // the creating thread's signal mask before
  std::atomic<bool> stopping{false};
  std::thread watcher;

  void watch() {
    for (;;) {
      bool fromThisProcess = false;
      int number = nextSignal(fromThisProcess);
      if (number < 0) continue;   // EINTR
      if (stopping && fromThisProcess) return;
      handler(number);
    }
  }

  // The next of the watched signals, and whether this process sent it (the watch's own wake-up).
  int nextSignal(bool& fromThisProcess) {
#if defined(__APPLE__)
    // macOS has no sigwaitinfo, and so no sender: once the watch ends, any signal ends it.
    int number = 0;
    if (sigwait(&watched, &number) != 0) return -1;
    fromThisProcess = true;
    return number;
#else
    siginfo_t info{};
    int number = sigwaitinfo(&watched, &info);
    // pthread_kill marks its signal as sent by this process (as SI_USER in current glibc, SI_TKILL
    // in older ones); no other process has its id.
    fromThisProcess = (info.si_code == SI_USER || info.si_code == SI_TKILL) && info.si_pid == ::getpid();
    return number;
#endif
  }
};

InterruptWatch::InterruptWatch(Handler handler) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.handler = std::move(handler);
  sigemptyset(&state.watched);
  for (int number : watchedSignals) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&state.watched, number);
  }
  pthread_sigmask(SIG_BLOCK, nullptr, &state.before);
  if (sigisemptyset(&state.watched)) return;
  // Every signal blocked while the thread starts, so that it inherits them all blocked.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  try {
    state.watcher = std::thread([&state] { state.watch(); });
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their default effect, and say nothing.
  }
  sigset_t mask = state.before;
  if (state.watcher.joinable())
    for (int number : watchedSignals)
      if (sigismember(&state.watched, number)) sigaddset(&mask, number);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

InterruptWatch::~InterruptWatch() {
  State& state = *state_;
  if (!state.watcher.joinable()) return;
  state.stopping = true;
  // Woken by a signal sent to it alone, which it tells apart from one sent to the process.
  for (int number : watchedSignals)
    if (sigismember(&state.watched, number)) {
      pthread_kill(state.watcher.native_handle(), number);
      break;
    }
  state.watcher.join();
  // A signal that came meanwhile is still pending for the process: unblocked, it ends it as usual.
  pthread_sigmask(SIG_SETMASK, &state.before, nullptr);
}

// Called from the watching thread, which blocks the signal: raised for that thread alone, it waits
// until it is unblocked, and its default action then ends the process.
void endByInterrupt(int request) {
  std::signal(request, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, request);
  ::raise(request);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the default action of SIGINT and SIGTERM ends the process.
  std::_Exit(128 + request);
}

}  // namespace lomars::platform
