// The one file that uses the date and time macros. It includes the generated
// table of source stamps, so it recompiles whenever a source changes.
#include "core/base/buildinfo.h"

#include <cstring>

const char* const kBuildDate = __DATE__;
const char* const kBuildTime = __TIME__;

namespace {
struct SourceStamp {
  const char* path;
  const char* stamp;
};
const SourceStamp kStamps[] = {
#include "srcdates.inc"
    {nullptr, nullptr}};
}  // namespace

const char* SourceModifiedStamp(const char* file) {
  if (!file) return "unknown";
  size_t lo = 0, hi = sizeof(kStamps) / sizeof(kStamps[0]) - 1;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = std::strcmp(kStamps[mid].path, file);
    if (c == 0) return kStamps[mid].stamp;
    if (c < 0) lo = mid + 1; else hi = mid;
  }
  return "unknown";
}
