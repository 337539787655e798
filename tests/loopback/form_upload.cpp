/*
 * Turns the events of a streaming multipart parser into one stored object. Body blocks go through
 * feed() to the parser, which calls back at each part's start, data and end; current_ says where
 * the data goes. File bytes are written to the store as they arrive, and finish() commits them
 * once the whole body has been fed.
 */
#include "loopback/form_upload.h"

#include <algorithm>
#include <stdexcept>

namespace lomars::testing::loopback {
namespace {

constexpr std::size_t kFieldLimit = 1024;

}  // namespace

// The callbacks hold `this`, so the object must stay at its address while the parser is in use.
FormUpload::FormUpload(ObjectStore& store, const std::string& boundary)
    : store_(store),
      stream_(boundary, MultipartStream::Events{
                            [this](const PartInfo& info) { partBegin(info); },
                            [this](const char* data, std::size_t size) { return partData(data, size); },
                            [this] { current_ = Current::Ignored; },
                        }) {}

void FormUpload::feed(const char* data, std::size_t size) {
  // After the first refusal the rest of the body is dropped, and finish() reports why.
  if (parsing_) parsing_ = stream_.feed(data, size);
}

void FormUpload::partBegin(const PartInfo& info) {
  current_ = Current::Ignored;
  if (info.filename && !fileSeen_) {
    fileSeen_ = true;
    current_ = Current::File;
    // RFC 7578, section 4.4: a part without Content-Type is text/plain.
    type_ = info.contentType.value_or("text/plain");
    try {
      upload_ = store_.startUpload();
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
  } else if (!info.filename && info.name == "cacheControl" && !cacheControl_) {
    current_ = Current::CacheControl;
    // Set even before data comes, so an empty field is stored as "" and not as absent.
    cacheControl_.emplace();
  }
}

bool FormUpload::partData(const char* data, std::size_t size) {
  switch (current_) {
    case Current::File:
      // startUpload() threw in partBegin(): stop parsing and leave failure_ for finish().
      if (upload_ == nullptr) return false;
      if (!upload_->write(data, size)) {
        failure_ = "writing the object failed";
        return false;
      }
      return true;
    case Current::CacheControl:
      // The inner min keeps the unsigned subtraction from wrapping. With 1000 bytes held and 100
      // arriving, 24 are kept and the rest are dropped silently.
      cacheControl_->append(data, std::min(size, kFieldLimit - std::min(kFieldLimit, cacheControl_->size())));
      return true;
    case Current::Ignored:
      return true;
  }
  return true;
}

Answer FormUpload::finish(const std::string& bucket, const std::string& name, bool replace) {
  // Comes first because a storage fault also stops the parsing, and would otherwise be blamed on
  // the client as a malformed body.
  if (!failure_.empty()) return answers::internalError(failure_);
  if (!parsing_ || !stream_.finish()) return answers::invalidRequest("Malformed multipart body: " + stream_.error());
  if (upload_ == nullptr) return answers::invalidRequest("The form holds no file part");
  std::string error;
  switch (store_.commit(*upload_, name, type_, cacheControl_, replace, error)) {
    case ObjectStore::Commit::Stored: return answers::stored(bucket + "/" + name);
    case ObjectStore::Commit::AlreadyExists: return answers::duplicate();
    case ObjectStore::Commit::Failed: break;
  }
  return answers::internalError(error);
}

}  // namespace lomars::testing::loopback
