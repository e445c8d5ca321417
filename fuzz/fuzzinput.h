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

// From LLVMFuzzerInitialize, for a target whose code under test writes a
// message to standard error for each input it refuses (gigabytes in a
// long run): has libFuzzer close the target's standard error
// (-close_fd_mask=2), while its own output and the sanitizers' reports go
// to a copy of it. A -close_fd_mask given on the command line still wins.
void KeepMessagesOutOfTheLog(int* argc, char*** argv);

// Writes the input to this process's scratch file (the same name for every
// input, ending in `extension`, e.g. ".bmp") and returns its path.
const char* AsFile(const uint8_t* data, size_t size, const char* extension);

// The input as a NUL-terminated text; an embedded NUL ends the text early,
// as it would for a reader of a file's bytes.
std::string AsText(const uint8_t* data, size_t size);

}  // namespace fuzzinput
