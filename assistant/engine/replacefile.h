// Writing a whole file so that a crash or a full disk never leaves it torn:
// the bytes go to a new file beside it, which then takes its name.
#pragma once

#include <cstddef>

// False, with the old file untouched, when the new one cannot be written.
bool ReplaceFileWith(const char* path, const void* data, size_t size);
