// A listing of an archive, one row per object and property: kind, path,
// metadata and, for scalar and array properties, the value type, extent,
// time sampling, sample count and the keys of the stored samples. The rows
// are tab-separated, the keys in brackets.
#pragma once

#include <string>

#include "interchange/abckit.h"

// False when some group or header of the archive could not be read (the
// rows up to there are listed).
bool AbcDump(const AbcIArchive& archive, std::string* out);
