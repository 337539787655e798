/*
 * Hashes bytes in blocks through a heap-allocated libxxhash state that each object owns alone.
 */
#include "storage/file/content_hash.h"

#include <xxhash.h>

#include <new>

namespace lomars {

void ContentHash::Free::operator()(XXH3_state_s* state) const { XXH3_freeState(state); }

ContentHash::ContentHash() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  // A newly created state holds no usable start values until it is reset.
  reset();
}

ContentHash::~ContentHash() = default;

void ContentHash::add(const char* data, std::size_t size) {
  // Fails only for a null state, which the constructor rules out.
  (void)XXH3_128bits_update(state_.get(), data, size);
}

ContentDigest ContentHash::digest() const {
  // Leaves the state untouched, so more bytes may be added afterwards.
  XXH128_hash_t hash = XXH3_128bits_digest(state_.get());
  return ContentDigest{hash.low64, hash.high64};
}

void ContentHash::reset() { (void)XXH3_128bits_reset(state_.get()); }

}  // namespace lomars
