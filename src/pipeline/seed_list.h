// The seeds a sweep runs each configuration with, in their order: --seeds takes a count N
// (seeds 1..N), a range A-B or a list of seeds and ranges ("3,17,40-45"); --seed-list FILE
// takes one seed a line. Every seed is a train's seed, 0..4294967295; a seed named twice is
// refused (its runs would share their names, rows and logs), and so is a list longer than a
// sweep takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// The most seeds a sweep runs each configuration with.
constexpr std::size_t kMaxSweepSeeds = 10000;
// The largest seed list file read.
constexpr std::size_t kSeedListFileLimit = 1u << 20;

// --seeds LIST. Throws std::invalid_argument with a message naming the option and the fault.
std::vector<uint32_t> ParseSeeds(const std::string& Text);

// --seed-list FILE: one seed a line; spaces and tabs around it and a CR before the line end are
// ignored, as are blank lines and lines whose first character (after spaces) is '#'. Throws
// std::invalid_argument naming the file and, for a line at fault, its number.
std::vector<uint32_t> ReadSeedList(const std::string& FileName);

}  // namespace orvo
