#include "platform/signals.h"

#include <windows.h>

#include <atomic>

namespace lomars::platform {

// Windows raises no signal for a closed pipe: the write fails, which is what the tool wants.
void ignoreBrokenPipe() {}

struct StopRequestWatch::State {
  Handler handler;
  std::atomic<bool> stopped{false};
  std::atomic<bool> inFlight{false};
};

namespace {

// The console calls its handlers with the event alone, so the process's one watch is found here: the
// one variable of its kind in the tool, which the system's interface leaves no way around.
std::atomic<StopRequestWatch::State*> watching{nullptr};

// Windows calls this in a thread it starts for the event, which is what the handler wants.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  StopRequestWatch::State* state = watching.load();
  if (!state) return FALSE;   // the default effect
  // Against the watch's end: either it sees this call and waits for the end of the process, or this
  // call sees the end and leaves the event its default effect.
  state->inFlight = true;
  if (state->stopped) return FALSE;
  state->handler(static_cast<int>(event));
  return TRUE;
}

}  // namespace

StopRequestWatch::StopRequestWatch(Handler handler) : state_(std::make_unique<State>()) {
  state_->handler = std::move(handler);
  watching = state_.get();
  // A process started with Ctrl-C ignored (a new process group) is not called for it: it stays so.
  if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) watching = nullptr;
}

StopRequestWatch::~StopRequestWatch() {
  if (watching.load() != state_.get()) return;
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  watching = nullptr;
  state_->stopped = true;
  // A handler already called ends the process: what it uses must stay until then.
  if (state_->inFlight) ::Sleep(INFINITE);
  // A call that read the pointer before it was cleared may still look at the state: it is left to
  // the end of the process (one small object, once per run).
  (void)state_.release();
}

// STATUS_CONTROL_C_EXIT, as the system ends a console program on Ctrl-C when it has no handler; the
// close of the console and Ctrl-Break end it so as well.
void endByStopRequest(int) { ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

}  // namespace lomars::platform
