// windows-probe: one upload through the static Windows libcurl, to show that the mingw-w64 toolchain,
// the Schannel libcurl and wine work together. Not part of the tool.
//   windows-probe URL CA_FILE KEY OBJECT_NAME
// POSTs a small multipart form holding OBJECT_NAME's text to URL/storage/v1/object/lomar/OBJECT_NAME,
// trusting only the certificates of CA_FILE (or, for "-", whatever Schannel trusts), and prints the
// TLS backend, the HTTP status and the answer on one line each. Exit 0 for a 200 answer, 1 for another
// status, 2 when curl fails.
#include <curl/curl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

size_t collect(char* data, size_t size, size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: windows-probe URL CA_FILE KEY OBJECT_NAME\n");
    return 2;
  }
  const std::string url = std::string(argv[1]) + "/storage/v1/object/lomar/" + argv[4];
  const std::string body = std::string("uploaded from Windows as ") + argv[4] + "\n";
  const std::string authorization = std::string("Authorization: Bearer ") + argv[3];
  const std::string apikey = std::string("apikey: ") + argv[3];

  // Lines end in "\n" alone, as on Linux: the C runtime's text mode would write "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 2;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::printf("libcurl %s, %s\n", info->version, info->ssl_version ? info->ssl_version : "no TLS");

  CURL* curl = curl_easy_init();
  curl_mime* form = curl_mime_init(curl);
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, "");
  curl_mime_filename(part, argv[4]);
  curl_mime_type(part, "text/plain");
  curl_mime_data(part, body.data(), body.size());
  curl_slist* headers = curl_slist_append(nullptr, authorization.c_str());
  headers = curl_slist_append(headers, apikey.c_str());

  std::string answer;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (std::string(argv[2]) != "-") curl_easy_setopt(curl, CURLOPT_CAINFO, argv[2]);
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK)
    std::printf("curl failed: %s: %s\n", curl_easy_strerror(result), error);
  else
    std::printf("status %ld\n%s\n", status, answer.c_str());

  curl_slist_free_all(headers);
  curl_mime_free(form);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  if (result != CURLE_OK) return 2;
  return status == 200 ? 0 : 1;
}
