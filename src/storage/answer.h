#pragma once

#include <string>

#include "storage/storage_error.h"
#include "text/known_secrets.h"
#include "http/http_client.h"

namespace lomars {

// Reading the service's answers. Each throws FormatError when the body can't be decoded to text
// (or its content type doesn't parse), and AnswerError when the JSON isn't of the promised shape.

// The body as text, by the charset of its content type: UTF-8 and US-ASCII when named, ISO-8859-1
// when the charset is missing or unknown, as HTTP/1.1 has it.
std::string answerText(const HttpResponse& response);

// An answer that came through a forward proxy (HttpResponse::forwardedBy) without the shape of the
// service's answers (JSON; for a refusal, an object with "statusCode", "error" or "message") is taken
// for the proxy's own: both functions below throw TransportError naming the proxy for it.

// The stored object's key from a successful answer: its JSON member "Key".
std::string objectKeyFrom(const HttpResponse& response, const KnownSecrets& secrets);

// The refusal that an answer outside 200-299 describes. Its message is the service's words as
// shownText gives them, rid of `secrets`: one line, whatever the answer held; so are the URL and the
// details of every error these functions throw.
StorageError storageErrorFrom(const HttpResponse& response, const KnownSecrets& secrets);

}  // namespace lomars
