// SPDX-License-Identifier: MIT
// The bodies of the fuzz targets, one function each, shared by the libFuzzer
// entry points and by the test that replays the saved regression inputs.
//
// Each function takes one input of any length and content. It returns how the
// engine took it; a crash, a sanitizer report, a leak or a hang is a fault,
// and so is a broken promise that the function checks itself (it then prints
// what was broken and aborts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane_fuzz {

enum class Outcome {
  kRejected,  // the input did not load, or a search failed through the exported interface
  kAccepted,  // the input loaded (or every search succeeded) and was exercised
};

// The input is a system dictionary file: open it, look lemmas up, extend by
// milestones, predict, and search through a decoder over it.
Outcome run_system_dict_input(const uint8_t *data, size_t size);

// The input is a user dictionary file beside the small system dictionary:
// look up, add a lemma, write back, check that the file validates, reload and
// find the added lemma.
Outcome run_user_dict_input(const uint8_t *data, size_t size);

// The input is a pair model file for the small system dictionary: open it as
// it is and again with its checksum, fingerprint and slot count made to fit,
// and when it loads, look up the successors of every lemma.
Outcome run_pair_model_input(const uint8_t *data, size_t size);

// The input is a series of searches: bytes 0 and 1 are the page size and the
// page index (signed), the rest are the letters (Latin-1), one search per
// line, at most eight. Each goes through the exported interface over the
// bundled dictionary and through a decoder over the small one.
Outcome run_search_input(const uint8_t *data, size_t size);

}  // namespace morvane_fuzz
