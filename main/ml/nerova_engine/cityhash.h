// The 64-bit hash that names compiled models in the cache: CityHash64 as
// release 1.0.3 of Google's CityHash defines it, except that for texts of 33
// to 64 bytes the last eight bytes are added to z where that release assigns
// them. Entries already on users' disks are named by this variant, so it
// must not be "corrected".
#pragma once

#include <cstddef>
#include <cstdint>

namespace CoreML {

uint64_t cityHash64(const char* bytes, size_t length);

}  // namespace CoreML
