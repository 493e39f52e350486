// SPDX-License-Identifier: MIT
// A fast 64-bit hash of a byte range, for fingerprints and checksums of the
// engine's files. Not cryptographic: it tells a damaged or a different file
// from the expected one, not a forged one.
//
// Error contract: hash_bytes cannot fail; size 0 gives the seed's hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ime_pinyin {

// The hash of size bytes, continuing from seed (0 to start a new one), so
// that several ranges can be hashed as one.
uint64_t hash_bytes(const void *data, size_t size, uint64_t seed = 0);

}  // namespace ime_pinyin
