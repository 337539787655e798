#include "platform/posix/signal_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace lomars::platform {

struct SignalThread::State {
  Handler handler;
  sigset_t taken{};
  sigset_t before{};   // the making thread's signal mask before
  AtEnd atEnd = AtEnd::unblock;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void run(const Started& started) {
    if (started) started();
    for (;;) {
      bool fromThisProcess = false;
      int number = next(fromThisProcess);
      if (number < 0) continue;   // EINTR
      if (stopping && fromThisProcess) return;
      handler(number);
    }
  }

  // The next of the signals taken, and whether this process sent it (the thread's own wake-up).
  int next(bool& fromThisProcess) {
#if defined(__APPLE__)
    // macOS has no sigwaitinfo, and so no sender: once the thread is ending, any signal ends it.
    int number = 0;
    if (sigwait(&taken, &number) != 0) return -1;
    fromThisProcess = true;
    return number;
#else
    siginfo_t info{};
    int number = sigwaitinfo(&taken, &info);
    // pthread_kill marks its signal as sent by this process (as SI_USER in current glibc, SI_TKILL
    // in older ones); no other process has its id.
    fromThisProcess = (info.si_code == SI_USER || info.si_code == SI_TKILL) && info.si_pid == ::getpid();
    return number;
#endif
  }
};

SignalThread::SignalThread(const sigset_t& signals, Handler handler, AtEnd atEnd, Started started)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.handler = std::move(handler);
  state.taken = signals;
  state.atEnd = atEnd;
  pthread_sigmask(SIG_BLOCK, nullptr, &state.before);
  // Every signal blocked while the thread starts, so that it inherits them all blocked.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  try {
    state.thread = std::thread([&state, started = std::move(started)] { state.run(started); });
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their effect, and say nothing.
  }
  sigset_t mask = state.before;
  if (state.thread.joinable())
    for (int number = 1; number < NSIG; ++number)
      if (sigismember(&signals, number) == 1) sigaddset(&mask, number);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

SignalThread::~SignalThread() {
  State& state = *state_;
  if (!state.thread.joinable()) return;
  state.stopping = true;
  // Woken by a signal sent to it alone, which it tells apart from one sent to the process.
  for (int number = 1; number < NSIG; ++number)
    if (sigismember(&state.taken, number) == 1) {
      pthread_kill(state.thread.native_handle(), number);
      break;
    }
  state.thread.join();
  // A signal that came meanwhile is still pending for the process: unblocked, it has its effect.
  if (state.atEnd == AtEnd::unblock) pthread_sigmask(SIG_SETMASK, &state.before, nullptr);
}

bool SignalThread::running() const { return state_->thread.joinable(); }

}  // namespace lomars::platform
