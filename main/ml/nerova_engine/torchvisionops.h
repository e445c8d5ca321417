// The operator library of TorchScript models that use torchvision's
// operators: loaded into the process once, from the path the settings file
// names, before the first context is made.
#pragma once

#include <string>

namespace ML::Engine {

// Loads the library the settings file names, once per process (nothing
// when it names none). Refused with a message: a path that is not
// absolute, a file owned by another user than root or this one, or one
// that its group or others may write; and a library that does not load.
void loadTorchvisionOnce();

// The checks alone; throws the reason.
void checkTrustedLibrary(const std::string& path);

}  // namespace ML::Engine
