#pragma once

#include <signal.h>

#include <functional>
#include <memory>

namespace lomars::platform {

// A thread of its own that takes some signals, never a signal handler: whoever handles them may take
// locks and write. The signals are blocked in the thread that makes it, which every thread started
// later inherits, so that only this thread takes them; it blocks every other signal itself, so it
// takes none meant for another. The stop requests' watch and the read leases' SIGIO share it.
class SignalThread {
 public:
  // Called in the thread for each signal taken; `started`, once, in the thread as it starts (where a
  // caller learns what only the thread can tell, its id in the kernel).
  using Handler = std::function<void(int number)>;
  using Started = std::function<void()>;

  // What becomes of the signals in the thread that made this one once it is gone: unblocked again,
  // so that one that came meanwhile has its default effect; or kept blocked, for a signal whose
  // default effect would end the process for nothing (SIGIO).
  enum class AtEnd { unblock, keepBlocked };

  // Takes `signals`; none when the thread can't be started (running() then says so, and the signals
  // keep their effect).
  SignalThread(const sigset_t& signals, Handler handler, AtEnd atEnd, Started started = {});
  ~SignalThread();
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  bool running() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace lomars::platform
