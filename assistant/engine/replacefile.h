// Writing a whole file so that a crash or a full disk never leaves it torn:
// the bytes go to a new file beside it, which then takes its name.
#pragma once

#include <cstddef>

// False, with the old file untouched and errno saying why, when the new one
// cannot be written.
// The new file has the mode of the regular file at modeOf (null: path)
// from the moment it is there, or the mode a new file would get.
bool ReplaceFileWith(const char* path, const void* data, size_t size, const char* modeOf = nullptr);
