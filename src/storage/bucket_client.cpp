#include "storage/bucket_client.h"

#include <memory>

#include "storage/answer.h"
#include "storage/media/file_type.h"
#include "storage/names/object_url.h"
#include "storage/names/resolved_name.h"
#include "storage/stored_name.h"
#include "http/url.h"

namespace lomars {

std::string BucketClient::upload(const std::string& path, const LocalFile& file,
                                 const Progress& progress) const {
  return store("POST", path, file, progress);
}

std::string BucketClient::update(const std::string& path, const LocalFile& file,
                                 const Progress& progress) const {
  return store("PUT", path, file, progress);
}

std::string BucketClient::store(const std::string& method, const std::string& path, const LocalFile& file,
                                const Progress& progress) const {
  // The order of the checks is the order of the reports: a path that leaves the bucket is refused
  // before the file is touched; the file is opened (and its length fixed) before the settings and the
  // URL are checked, so an unreadable file is reported as such whatever the settings, exactly as in a
  // run that has them. Whether the file opened is the one the object is named after can only be told
  // once it is open; that is a local refusal too, so it comes before the settings.
  ResolvedName objectName(path);
  std::string url = objectUrl(storageUrl, bucketId, objectName);
  MediaDescriptor mediaType = typeForPath(file.path);
  auto content = std::make_shared<const OpenFile>(OpenFile::open(file.path, leases));
  checkStoredName(objectName, *content);
  sender.checkSettings();
  checkUrl(url);

  FormRequest request(method, url);
  for (const auto& [name, value] : headers.entries()) request.headers.set(name, value);
  request.files.push_back(FilePart{file.path, mediaType, content});
  request.fields.emplace_back("cacheControl", "3600");
  request.headers.set("x-upsert", "false");

  // The service client's retryCount is 0: a request goes out once, and whatever it fails with is
  // passed on.
  HttpResponse response = sender.send(request, progress);
  if (response.status >= 200 && response.status <= 299) return objectKeyFrom(response, sender.secrets());
  throw storageErrorFrom(response, sender.secrets());
}

}  // namespace lomars
