// The Blackmagic RAW library, loaded at start-up from the bundle's
// Frameworks folder. It cannot be shipped with this program; where it is
// missing the helper does not connect.
#pragma once

#include <string>

#include "rawhost/braw/bmdmeta.h"
#include "rawhost/braw/sdk/blackmagicrawapi.h"

struct BmdLibrary {
  BmdCreateFactoryFn createFactory = nullptr;
  BmdVariantFns variant;
  // Why the library is unusable; empty when every entry is bound.
  std::string missing;
  bool Bound() const { return missing.empty(); }
};

// The library's file in `frameworks` (the bundle's Contents/Frameworks).
std::string BmdLibraryPath(const std::string& frameworks);

// Loads the library and binds its six entry points; the handle stays
// loaded for the process's life.
BmdLibrary BindBmdLibrary(const std::string& frameworks);
