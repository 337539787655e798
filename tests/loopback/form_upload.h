#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "loopback/multipart_stream.h"
#include "loopback/object_store.h"
#include "loopback/service_answers.h"

namespace lomars::testing::loopback {

// Receives one multipart/form-data upload as it streams in and stores it as the service does:
// the first part with a filename, whatever its field name, is the object's content and its
// Content-Type the object's type; a "cacheControl" field is kept with it; other parts are ignored.
class FormUpload {
 public:
  FormUpload(ObjectStore& store, const std::string& boundary);

  void feed(const char* data, std::size_t size);
  // At the end of a whole body: stores the object `name` and gives the service's answer.
  // replace false: an existing object is kept and the answer is the Duplicate refusal.
  Answer finish(const std::string& bucket, const std::string& name, bool replace);

 private:
  void partBegin(const PartInfo& info);
  bool partData(const char* data, std::size_t size);

  enum class Current { Ignored, File, CacheControl };

  ObjectStore& store_;
  MultipartStream stream_;
  std::unique_ptr<ObjectStore::Upload> upload_;
  std::string type_;
  std::optional<std::string> cacheControl_;
  Current current_ = Current::Ignored;
  bool fileSeen_ = false;
  bool parsing_ = true;
  std::string failure_;   // a storage fault, which is ours rather than the client's
};

}  // namespace lomars::testing::loopback
