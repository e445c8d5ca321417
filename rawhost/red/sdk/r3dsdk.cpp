/*
 * Keeps one process-wide library handle and its table behind a single lock. InitializeSdk
 * publishes the table only once the entry point, revision and size have checked out, so Sdk
 * answers null until then. FinalizeSdk lets the library finalise before unloading it, and a table
 * pointer obtained earlier must not be used afterwards.
 */
#include "rawhost/red/sdk/r3dsdk.h"

#include <dlfcn.h>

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

Status InitializeSdk(const char* folder, uint32_t components, std::string* why) {
  std::lock_guard<std::mutex> hold(LoadLock);
  if (!Table) {
    const std::string path = LibraryPath(folder);
    std::string problem;
    Handle = OpenHelperLibrary(path, &problem);
    auto fail = [&](Status status, const std::string& text) {
      Unload();
      if (why) *why = text;
      return status;
    };
    if (!Handle) return fail(kLibraryMissing, problem);
    auto entry = reinterpret_cast<LibraryEntry>(dlsym(Handle, kLibraryEntryName));
    if (!entry) return fail(kLibraryIncomplete, path + " lacks " + kLibraryEntryName);
    const Library* table = entry(kLibraryRevision);
    // The size must match too, because a different Library layout would put calls through the
    // wrong slots.
    if (!table || table->revision != kLibraryRevision || table->size != sizeof(Library))
      return fail(kLibraryMismatch, path + " is of another revision");
    Table = table;
  }
  // A failure here leaves the library loaded, so the next call goes straight to initialising.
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
