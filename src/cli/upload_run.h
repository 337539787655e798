#pragma once

#include <string>
#include <vector>

#include "storage/service_client.h"

namespace lomars {

// Stores each path as an object of the bucket "lomar", in order, replacing objects that already exist,
// and prints a line for every step. Returns how many paths the service refused. Errors other than a
// refusal (an unreadable file, a failed connection, a garbled answer) end the run at once and
// propagate to the caller.
int uploadAll(const StorageGateway& storage, const std::vector<std::string>& paths);

}  // namespace lomars
