// The one check before the program, the model plug-in or the back end
// loads a library from its folders: code that someone else could have put
// or changed there is never run. The program and both machine-learning
// libraries each compile libtrust.cpp.
#pragma once

#include <string>

namespace ML::Util {

// Why the library at path may not be loaded, or "" when it may. The path is
// resolved, every link followed; the file it leads to must be a regular
// file, and it and the folder holding it must be owned by root or by this
// process's user and writable by their owner only. With `folder` given the
// resolved file must lie directly in that folder (resolved too), so that a
// link there cannot lead to a library elsewhere.
std::string libraryDistrust(const std::string& path, const std::string& folder = "");

// Throws "untrusted library " + path + ": " + the reason.
void requireTrustedLibrary(const std::string& path, const std::string& folder = "");

}  // namespace ML::Util
