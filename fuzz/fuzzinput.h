// What the fuzz targets share: process set-up as in the program (numeric
// locale "C", a private user folder, message boxes answered at once) and a
// scratch file for readers that only take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzinput {

// Once per process, from LLVMFuzzerInitialize. The private folder is made
// under /tmp and removed at a normal exit.
void SetUp();

// Writes the input to this process's scratch file (the same name for every
// input, ending in `extension`, e.g. ".bmp") and returns its path.
const char* AsFile(const uint8_t* data, size_t size, const char* extension);

// The input as a NUL-terminated text; an embedded NUL ends the text early,
// as it would for a reader of a file's bytes.
std::string AsText(const uint8_t* data, size_t size);

}  // namespace fuzzinput
