#pragma once

#include <functional>
#include <memory>

namespace lomars::platform {

// Every signal the tool handles, in one place per system: a closed pipe, and the requests to stop.

// A closed pipe on standard output must be an error that is reported, not a silent death; and a peer
// that closes a TLS connection must not kill the process either. Where writing to a closed pipe
// raises a signal, it is ignored, so the write fails instead.
void ignoreBrokenPipe();

// The requests to stop that reach a running program from its user or the system: SIGINT and SIGTERM
// on POSIX systems (Ctrl-C, kill), Ctrl-C, Ctrl-Break and the closing of its console on Windows.
//
// While a watch lives, each request is handed to its handler in a thread of the watch's own, never
// in a signal handler that could run in the middle of anything: the handler may take locks and
// write. It must end the process, by endByStopRequest with the number it was given, so that the
// program's parent sees an interrupted run. A request the process was started with set to be
// ignored (as `nohup` and background jobs of a script do) stays ignored, and one that comes when no
// watch lives has its default effect.
//
// On POSIX systems, make one before the process starts any other thread: the signals are blocked in
// the thread that makes it, which every thread started later inherits, so that only the watch's own
// thread takes them. That thread blocks every other signal, so it takes none meant for another (the
// read leases' SIGIO).
class StopRequestWatch {
 public:
  using Handler = std::function<void(int request)>;
  explicit StopRequestWatch(Handler handler);
  ~StopRequestWatch();   // the requests have their default effect again
  StopRequestWatch(const StopRequestWatch&) = delete;
  StopRequestWatch& operator=(const StopRequestWatch&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Ends the process as `request` would have ended it with no watch: by the signal itself on POSIX
// systems, with STATUS_CONTROL_C_EXIT on Windows, as a console program ended by Ctrl-C does.
[[noreturn]] void endByStopRequest(int request);

}  // namespace lomars::platform
