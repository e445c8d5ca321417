// What a library file asks of the loader: the libraries it needs and the
// run path it finds them through, read from the file as the loader maps it
// and within bounds no real library comes near, so that a file claiming
// more costs no more than a real one to read.
#pragma once

#include <string>
#include <vector>

namespace ML::Util {

struct LibraryNeeds {
  std::vector<std::string> needed;   // each DT_NEEDED name, in order
  std::vector<std::string> runPath;  // the entries of DT_RUNPATH, else of DT_RPATH, as written
  bool inherited = false;            // runPath is a DT_RPATH: the needs of its needs use it too
};

// The most a library may name: a real one needs a few dozen libraries
// through a run path of a few folders.
constexpr size_t kMaxLibraryNeeds = 256;
constexpr size_t kMaxRunPathEntries = 64;

// Reads the needs of the ELF file at fd into *needs: "", with *needs left
// empty when the loader would not take the file (nothing of it to follow),
// or why the file claims more than any library holds.
std::string readLibraryNeeds(int fd, LibraryNeeds* needs);

// Whether the file at fd is an ELF file of this process's class and machine
// (the loader passes over one of another and looks on), of another, or no
// ELF file at all (the loader stops at it with an error).
enum class ElfKind { kOurs, kOther, kNotElf };
ElfKind elfKind(int fd);

}  // namespace ML::Util
