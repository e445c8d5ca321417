// The pairs of an MXF clip's descriptive metadata: each set is one JSON
// document (camera, lens, converter, frame lines, slate ...) whose items
// become pairs. A document that does not parse, or a squeeze factor that is
// not numbers, throws the JSON library's error.
#pragma once

#include <cstddef>
#include <string>

class ImgMetadata;

namespace arri {

// The items of one document into `pairs`, a later one replacing an earlier.
void AddDescriptivePairs(const char* json, size_t length, ImgMetadata* pairs);

}  // namespace arri
