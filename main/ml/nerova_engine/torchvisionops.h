// The operator library of TorchScript models that use torchvision's
// operators: loaded into the process once, from the path the settings file
// names, before the first context is made.
#pragma once

#include <string>

namespace ML::Engine {

// Loads the library the settings file names, once per process (nothing
// when it names none). Refused with a message: a path that is not
// absolute, a library the trust check (libtrust.h) refuses, the file a
// link leads to and every folder above it included, and a library that
// does not load. What was checked is what loads.
void loadTorchvisionOnce();

}  // namespace ML::Engine
