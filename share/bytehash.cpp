// SPDX-License-Identifier: MIT
#include "bytehash.h"

#include <cstring>

namespace ime_pinyin {

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr size_t kLanes = 4;

uint64_t mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * kMultiplier;
  return h ^ (h >> 29);
}

// Little-endian on every target the engine builds for, as its file formats.
uint64_t load_word(const unsigned char *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

}  // namespace

uint64_t hash_bytes(const void *data, size_t size, uint64_t seed) {
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  // Four independent lanes, so that the multiplications overlap.
  uint64_t lanes[kLanes] = {seed ^ 1, seed ^ 2, seed ^ 3, seed ^ 4};
  size_t pos = 0;
  for (; pos + kLanes * 8 <= size; pos += kLanes * 8) {
    for (size_t lane = 0; lane < kLanes; ++lane)
      lanes[lane] = mix(lanes[lane], load_word(bytes + pos + lane * 8));
  }
  uint64_t h = mix(seed, size);
  for (uint64_t lane : lanes)
    h = mix(h, lane);
  for (; pos < size; ++pos)
    h = mix(h, bytes[pos]);
  return h;
}

}  // namespace ime_pinyin
