#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "http/answer_head.h"
#include "http/http_client.h"
#include "text/known_secrets.h"

namespace lomars {

// What one request's answer may hold at most. The service's answers are a few hundred bytes of JSON;
// anything far beyond that is not one of its answers, and reading it whole would let a broken or
// hostile server fill the memory.
constexpr std::size_t kAnswerBodyLimit = 1 << 20;
constexpr std::size_t kAnswerHeaderLimit = 256 << 10;

enum class Overflow { none, body, header };

// One request's state as libcurl's callbacks see it. The callbacks run inside libcurl's C frames, so
// none of them lets an exception out: the first one is kept and rethrown once libcurl has returned.
struct Exchange {
  const HttpRequest* request = nullptr;
  const KnownSecrets* secrets = nullptr;
  const Progress* progress = nullptr;
  HttpResponse response;
  std::exception_ptr failure;
  Overflow overflow = Overflow::none;
  CURL* curl = nullptr;
  std::uint64_t handedOut = 0;   // body bytes given to libcurl since the body last started over
  // Body bytes that had gone out when the final answer's status line arrived. libcurl goes on sending
  // after an early answer on a connection that stays open, so only this tells whether the answer
  // could have seen the whole body.
  std::optional<std::uint64_t> sentWhenAnswered;
  std::size_t headerBytes = 0;
  AnswerHead head;
  char errors[CURL_ERROR_SIZE] = {};

  template <typename Result, typename Work>
  Result guarded(Result onFailure, Work work) {
    try {
      return work();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      return onFailure;
    }
  }
};

// libcurl's callbacks, each given the Exchange as its data: the body read out, the body started over,
// the answer's body and head collected, the body's progress reported.
size_t readBody(char* buffer, size_t size, size_t count, void* data);
int seekBody(void* data, curl_off_t offset, int origin);
size_t collectBody(char* data, size_t size, size_t count, void* user);
size_t collectHeader(char* data, size_t size, size_t count, void* user);
int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

// Body bytes on their way out: what libcurl counts as written to the connection, never more than was
// handed to it since the body last started over (its count doesn't start over with a resend).
std::uint64_t bodySent(CURL* curl, std::uint64_t handedOut);

// Every error text of an exchange is made here. The URL may come from a redirect, and the reason may
// quote the answer or a proxy setting (libcurl's messages do), so both are shown as network text: no
// secret of the settings, no user name or password of any URL, one line.
std::string failureAt(const std::string& url, const std::string& reason, const KnownSecrets& secrets);

}  // namespace lomars
