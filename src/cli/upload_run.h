#pragma once

#include <string>
#include <vector>

#include "storage/service_client.h"

namespace lomars {

class Interruptions;

// Stores each path as an object of the bucket "lomar", in order, replacing objects that already exist,
// and prints a line for every step. Returns how many paths the service refused. Errors other than a
// refusal (an unreadable file, a failed connection, a garbled answer) end the run at once and
// propagate to the caller.
// With `interruptions`, it is told which path is in flight and how far its body has gone out.
int uploadAll(const StorageGateway& storage, const std::vector<std::string>& paths,
              Interruptions* interruptions = nullptr);

}  // namespace lomars
