#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/posix/signal_thread.h"

namespace lomars::platform {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

constexpr int stopSignals[] = {SIGINT, SIGTERM};

struct StopRequestWatch::State {
  std::optional<SignalThread> thread;
};

StopRequestWatch::StopRequestWatch(Handler handler) : state_(std::make_unique<State>()) {
  sigset_t watched;
  sigemptyset(&watched);
  bool any = false;
  for (int number : stopSignals) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&watched, number);
      any = true;
    }
  }
  if (any) state_->thread.emplace(watched, std::move(handler), SignalThread::AtEnd::unblock);
}

StopRequestWatch::~StopRequestWatch() = default;

// Called from the watching thread, which blocks the signal: raised for that thread alone, it waits
// until it is unblocked, and its default action then ends the process.
void endByStopRequest(int request) {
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
