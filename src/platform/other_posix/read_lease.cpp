#include "platform/read_lease.h"

namespace lomars::platform {

// Only Linux has read leases. Without one no file is proven unwritten, and every file is read a
// second time after it was sent, which catches a change all the same, only later and at a cost.
struct ReadLeases::State {};
ReadLeases::ReadLeases() = default;
ReadLeases::~ReadLeases() = default;
bool ReadLeases::take(NativeFile) { return false; }
void ReadLeases::release(NativeFile) {}
bool ReadLeases::held(NativeFile) const { return false; }

}  // namespace lomars::platform
