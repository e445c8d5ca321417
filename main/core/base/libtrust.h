// The one check before the program, the model plug-in, the back end or a
// camera-raw helper loads a library from its folders: code that someone
// else could have put or changed there is never run. The program (and the
// helpers) have it in the base runtime; both machine-learning libraries
// compile libtrust.cpp themselves.
#pragma once

#include <string>

namespace ML::Util {

// Why the library at path may not be loaded, or "" when it may. The path is
// resolved, every link followed; the file it leads to must be a regular
// file, and it and the folder holding it must be owned by root or by this
// process's user and writable by their owner only. Every folder above, from
// the root down, must be owned by root or this user and writable by no one
// else unless it is sticky (as /tmp is: others cannot rename what is ours
// there). With `folder` given the resolved file must lie directly in that
// folder (resolved too), so that a link there cannot lead to a library
// elsewhere. The folders are walked through descriptors, so a link swapped
// in during the walk is refused rather than followed.
std::string libraryDistrust(const std::string& path, const std::string& folder = "");

// Throws "untrusted library " + path + ": " + the reason.
void requireTrustedLibrary(const std::string& path, const std::string& folder = "");

// What openTrustedLibrary did.
struct LibraryLoad {
  void* handle = nullptr;  // dlopen's handle, or null
  std::string distrust;    // libraryDistrust's reason when it may not be loaded
  std::string error;       // the loader's error when it was trusted but did not load
};

// dlopen of the very file libraryDistrust checked: the file is opened
// during the check and loaded through that descriptor, so a file renamed
// or replaced after the check cannot be what is loaded. A missing file is
// distrusted ("cannot be resolved"); callers that report it as the
// loader's look for it first. The descriptor stays open while the process
// runs (one per distinct file): the loader knows the library by its
// /proc/self/fd name, which must keep naming that file. So that a library
// finds what its run path names by $ORIGIN (which the loader would read as
// /proc/self/fd), those libraries in the folders it leads to are loaded
// first in the same way, each checked on its own: the loader then finds
// them by their sonames. One refused refuses the library ("it needs " +
// its path + ": " + the reason).
LibraryLoad openTrustedLibrary(const std::string& path, const std::string& folder, int dlopenFlags);

// For tests: called with the path between the check and the load of
// openTrustedLibrary (null: none), to change the file meanwhile.
void SetLibraryLoadPause(void (*pause)(const std::string& path));

// The file behind a library file name the loader reports (dladdr): the
// name itself, or for a library loaded by openTrustedLibrary the checked
// file it stands for.
std::string loadedLibraryFile(const char* loaderName);

}  // namespace ML::Util
