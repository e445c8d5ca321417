#include "rawhost/red/sdk/r3dsdk.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "rawhost/rawlibrary.h"

namespace r3d {

namespace {

std::mutex LoadLock;
void* Handle = nullptr;
const Library* Table = nullptr;

std::string LibraryPath(const char* folder) {
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kLibraryFile;
}

void Unload() {
  if (Handle) dlclose(Handle);
  Handle = nullptr;
  Table = nullptr;
}

}  // namespace

Status InitializeSdk(const char* folder, uint32_t components) {
  std::lock_guard<std::mutex> hold(LoadLock);
  if (!Table) {
    std::string why;
    Handle = OpenHelperLibrary(LibraryPath(folder), &why);
    if (!Handle) {
      std::fprintf(stderr, "%s\n", why.c_str());  // the status says only that it is missing
      return kLibraryMissing;
    }
    auto entry = reinterpret_cast<LibraryEntry>(dlsym(Handle, kLibraryEntryName));
    if (!entry) {
      Unload();
      return kLibraryIncomplete;
    }
    const Library* table = entry(kLibraryRevision);
    if (!table || table->revision != kLibraryRevision || table->size != sizeof(Library)) {
      Unload();
      return kLibraryMismatch;
    }
    Table = table;
  }
  return Table->initialize(components);
}

void FinalizeSdk() {
  std::lock_guard<std::mutex> hold(LoadLock);
  if (!Table) return;
  Table->finalize();
  Unload();
}

const Library* Sdk() {
  std::lock_guard<std::mutex> hold(LoadLock);
  return Table;
}

}  // namespace r3d
