// The settings text: see the header.
#include "duzeruzur/settings/vssettings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "scene/types/uid.h"

namespace {

int32_t ClampInt(long long v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v); }
// The negated comparison is also true for NaN, which therefore becomes lo; a plain v < lo would
// let it through.
double ClampDouble(double v, double lo, double hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }

// The C library's decimal conversion, held to 32 bits; no digits give 0.
int32_t ToInt(const char* s) { return ClampInt(std::strtoll(s, nullptr, 10), INT32_MIN, INT32_MAX); }

// One "%d" of a formatted scan: white space, a sign, digits. False (p
// unchanged) without a number.
bool ScanInt(const char** p, int32_t* out) {
  char* end = nullptr;
  const long long v = std::strtoll(*p, &end, 10);
  if (end == *p) return false;
  *out = ClampInt(v, INT32_MIN, INT32_MAX);
  *p = end;
  return true;
}

// "%d,%d": a field whose number is missing keeps its value.
void ScanPair(const char* s, int32_t* a, int32_t* b) {
  // The comma must directly follow the first number: "5,9" sets both fields, "5 ,9" only the
  // first, and ",9" neither.
  if (!ScanInt(&s, a) || *s != ',') return;
  ++s;
  ScanInt(&s, b);
}

// Case matters: c and C, or s and S, set different fields. The value is converted anew for each
// letter, so one text can serve as a number for one letter and as a mesh list for another.
void Apply(DuzeRuzurSettings* r, char letter, const Str& value) {
  const char* v = value.Text();
  switch (letter) {
    case 'c': r->viewId = ParseDecimalInt(v); break;
    case 'f': ScanPair(v, &r->firstFrame, &r->lastFrame); break;
    case 'o': r->outMode = ClampInt(ToInt(v), 0, 3); break;
    case 'w': r->texWidth = ClampInt(ToInt(v), 64, 65536); break;
    case 'h': r->texHeight = ClampInt(ToInt(v), 64, 65536); break;
    case 'a': r->edgeAA = ClampInt(ToInt(v), 0, 3); break;
    case 'i': r->interp = ClampInt(ToInt(v), 0, 3); break;
    case 'x': r->clipMap = ToInt(v); break;
    case 'C': r->sourceId = ParseDecimalInt(v); break;
    case 't': r->timeMode = ToInt(v); break;
    case 'L': r->limitSource = ToInt(v); break;
    case 'F': ScanPair(v, &r->sourceStart, &r->sourceStop); break;
    case 'A': r->frameControl = ToInt(v); break;
    case 'd': r->distance = CStrtod(v, nullptr); break;
    case 'S': r->useSourceSplines = ToInt(v); break;
    case 's': r->useViewSplines = ToInt(v); break;
    case 'g': r->useGarbageSplines = ToInt(v); break;
    case 'l': r->compensateIllum = ToInt(v); break;
    case 'r': r->removalMeshes.Set(v); break;
    case 'I': r->ignoreMeshes.Set(v); break;
    case 'D': r->playWhenDone = ToInt(v); break;
    case 'p': r->pullIn = ClampDouble(CStrtod(v, nullptr), 0, 200); break;
    case 'P': r->pushOut = ClampDouble(CStrtod(v, nullptr), 0, 10); break;
    default: break;  // every other character is skipped
  }
}

}  // namespace

// One pass over the text, with value holding the latest text between "$" and ";". In "$1;Ss" the
// "$" branch stores "1", then S and s each go to Apply with it. The value stays in force until the
// next "$" replaces it.
void ParseDuzeRuzurSettings(DuzeRuzurSettings* settings, const char* text) {
  if (!text) return;
  Str value;
  for (const char* p = text; *p; ++p) {
    if (*p != '$') {
      Apply(settings, *p, value);
      continue;
    }
    const char* start = p + 1;
    const char* end = start;
    while (*end && *end != ';') ++end;
    // Letters already applied keep their effect; only the unfinished value is lost.
    if (!*end) return;  // the text ended inside the value
    const size_t n = static_cast<size_t>(end - start);
    char* copy = static_cast<char*>(RetryMalloc(n + 1));
    QM_ASSERT(copy != nullptr);
    std::memcpy(copy, start, n);
    copy[n] = 0;
    value.Adopt(copy);
    // Leaves p on the ";", so the loop's own ++p lands on the first letter after it.
    p = end;
  }
}

bool MeshNameInList(const char* name, const char* list) {
  if (!list || !*list || !name) return false;
  // With commas around both texts, only whole entries match: "box" becomes ",box,", which
  // ",bigbox,box2," does not contain. The added outer commas let the first and last entries match
  // too. A name that itself holds a comma can match a run of neighbouring entries.
  const std::string wrappedList = "," + std::string(list) + ",";
  const std::string wrappedName = "," + std::string(name) + ",";
  return wrappedList.find(wrappedName) != std::string::npos;
}
