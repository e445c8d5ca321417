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

// Throws untrustedLibraryText(path, the reason).
void requireTrustedLibrary(const std::string& path, const std::string& folder = "");

// A name (a path, a loader's message naming one) as every reason of this
// check gives it, so that a folder's name cannot start a line of its own
// (a fake "REFUSED: none" line): a backslash is doubled, a control byte is
// written "\n", "\r", "\t" or "\xNN", the Unicode line breaks (U+0085,
// U+2028, U+2029) "\u0085", "\u2028", "\u2029"; every other byte as
// written. The reasons libraryDistrust and openTrustedLibrary give are
// escaped so.
std::string escapedName(const std::string& name);

// "untrusted library " + the path escaped + ": " + the reason: the line each
// loader of a refused library says.
std::string untrustedLibraryText(const std::string& path, const std::string& why);

// What openTrustedLibrary did.
struct LibraryLoad {
  void* handle = nullptr;  // dlopen's handle, or null
  std::string distrust;    // libraryDistrust's reason when it may not be loaded
  std::string error;       // the loader's error when it was trusted but did not load
};

// dlopen of the file libraryDistrust checked, by its resolved name, once
// all the loader would find for it has been checked the same way: each
// library it needs that an entry of its run path (DT_RUNPATH or DT_RPATH,
// $ORIGIN, absolute, relative to the current folder or empty) leads to, and
// what those need in turn. Each copy of a need in a hardware subfolder of a
// run path folder (glibc-hwcaps/..., tls/..., whether or not this
// processor's loader looks there) is checked too, so whichever the loader
// takes was checked. A run path folder must be one that only root or
// this user can add to; one refused refuses the library ("it needs " + the
// name + ...: + the reason). What the run path does not lead to is the
// loader's own (its cache and its folders). A library that names more than
// any library does is refused saying so. The loader then opens each file
// where it was checked: no other user can change what is there, and the
// library itself is still the file checked when the loader is asked. A
// missing file is distrusted ("cannot be resolved"); callers that report it
// as the loader's look for it first.
LibraryLoad openTrustedLibrary(const std::string& path, const std::string& folder, int dlopenFlags);

// For tests: called with the path between the check and the load of
// openTrustedLibrary (null: none), to change the file meanwhile.
void SetLibraryLoadPause(void (*pause)(const std::string& path));

}  // namespace ML::Util
