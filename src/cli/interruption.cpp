#include "cli/interruption.h"

#include <chrono>
#include <thread>

#include "platform/output.h"

namespace lomars {

namespace {

// How long a request to stop waits for the sending thread's next report before it is reported as
// things stood.
constexpr auto settleTime = std::chrono::milliseconds(1500);

}  // namespace

Interruption::Interruption(ProgressSink& shown)
    : shown_(shown), watch_([this](int request) { requested(request); }) {}

void Interruption::requested(int request) {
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

void Interruption::reportAndDie(int request) {
  if (path_) {
    shown_.end();
    platform::writeWhole(platform::Stream::error, message(*path_, bodyWhole_));
  }
  platform::endByStopRequest(request);
}

void Interruption::begin(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) reportAndDie(*pending_);
  path_ = path;
  bodyWhole_ = false;
  shown_.begin(path);
}

void Interruption::progress(std::uint64_t sent, std::uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (total > 0 && sent >= total) bodyWhole_ = true;
  if (pending_) reportAndDie(*pending_);
  shown_.progress(sent, total);
}

void Interruption::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_) reportAndDie(*pending_);
  shown_.end();
  path_.reset();
}

std::string Interruption::message(const std::string& path, bool bodyWhole) {
  // The path as it was given, as in every other line that names one.
  if (bodyWhole) return "lomars: interrupted after the whole body of " + path + " went out; it may have been stored\n";
  return "lomars: interrupted while sending " + path + ", before its whole body went out; it was not stored\n";
}

}  // namespace lomars
