#pragma once

#include <string>
#include <vector>

#include "cli/progress_sink.h"
#include "storage/service_client.h"

namespace lomars {

// Stores each path as an object of the bucket "lomar", in order, replacing objects that already exist,
// and prints a line for every step. Returns how many paths were refused. Errors other than a refusal
// (an unreadable file, a failed connection, a garbled answer) end the run at once and propagate to
// the caller. `progress` is told which path is in flight and how far its body has gone out.
int uploadAll(StorageGateway& storage, const std::vector<std::string>& paths, ProgressSink& progress);

}  // namespace lomars
