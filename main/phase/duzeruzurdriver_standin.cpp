/*
 * Records render requests without rendering: Setup stores the settings in the driver and in a
 * file-wide copy that last points at, while Run counts the call and fails.
 */
#include "phase/duzeruzurdriver_standin.h"

#include <cstring>
#include <string>

#include "core/errorlog.h"

DuzeRuzurDriver* DuzeRuzurDriver::last = nullptr;
int DuzeRuzurDriver::runs = 0;

namespace {
// A copy of the last driver's record, kept past the driver's end.
DuzeRuzurDriver gLastRecord;
}  // namespace

void DuzeRuzurDriver::Setup(QilI* s, const DuzeRuzurSettings& st, const char* out, const char* comp) {
  scene = s;
  settings = st;
  output.Set(out ? out : "");
  compression.Set(comp ? comp : "");
  gLastRecord.scene = s;
  gLastRecord.settings = st;
  gLastRecord.output.Set(output.Text());
  gLastRecord.compression.Set(compression.Text());
  last = &gLastRecord;
}

int DuzeRuzurDriver::Run(void*) {
  ++runs;
  DebugLog("%s\n", kDuzeRuzurNotBuilt);
  return 0;
}

bool MeshListContains(const char* list, const char* name) {
  if (!list || !*list || !name) return false;
  // The added commas stop partial matches: "cube" against "cube2,ball" looks for ",cube," in
  // ",cube2,ball," and finds nothing.
  const std::string wrappedList = "," + std::string(list) + ",";
  const std::string wrappedName = "," + std::string(name) + ",";
  return wrappedList.find(wrappedName) != std::string::npos;
}
