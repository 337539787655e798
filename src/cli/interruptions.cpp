#include "cli/interruptions.h"

#include <chrono>
#include <thread>

#include "cli/progress_display.h"
#include "platform/output.h"

namespace lomars {

namespace {

// How long a request to stop waits for the sending thread's next report before it is reported as
// things stood.
constexpr auto settleTime = std::chrono::milliseconds(1500);

}  // namespace

Interruptions::Interruptions() : watch_([this](int request) { interrupted(request); }) {}

void Interruptions::interrupted(int request) {
  // Held until the process ends, but for the sending thread's chance to settle a body in flight.
  std::unique_lock<std::mutex> lock(mutex_);
  if (path_ && !bodyWhole_) {
    // Bytes may have gone out since the last report. The next report, which libcurl makes right after
    // each write, settles it in the sending thread, which ends the process there before it can send
    // more. Reports come at least about once a second while a request runs; when none comes, nothing
    // is being written (the file is being opened or checked, a connection made).
    pending_ = request;
    lock.unlock();
    std::this_thread::sleep_for(settleTime);
    lock.lock();
  }
  reportAndDie(request);
}

void Interruptions::reportAndDie(int request) {
  if (path_) {
    if (display_) display_->finish();
    platform::writeWhole(platform::Stream::error, message(*path_, bodyWhole_));
  }
  platform::endByInterrupt(request);
}

void Interruptions::begin(const std::string& path, ProgressDisplay* display) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) reportAndDie(*pending_);
  if (display_) display_->finish();   // the line of the path's last request, if it is still there
  path_ = path;
  bodyWhole_ = false;
  display_ = display;
  if (display_) display_->start(path);
}

void Interruptions::progress(std::uint64_t sent, std::uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (total > 0 && sent >= total) bodyWhole_ = true;
  if (pending_) reportAndDie(*pending_);
  if (display_) display_->update(sent, total);
}

void Interruptions::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) reportAndDie(*pending_);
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
