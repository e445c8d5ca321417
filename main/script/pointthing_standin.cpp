// The point, vector and transform values stand-in: see the header.
#include "script/pointthing_standin.h"

#include <cstdio>
#include <cstring>

namespace {

// The text into buf (cut to size), or a new allocated copy without one.
char* TextOut(const char* text, char* buf, int size) {
  if (!buf) return TmsCopyText(text);
  // A size of zero or less leaves buf untouched but still returns it; otherwise snprintf cuts the
  // text to fit and ends it with a null.
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", text);
  return buf;
}

}  // namespace

// Gives 0 for equal and 1 for different, with no ordering. The elements are compared exactly, so a
// NaN makes a value differ even from itself.
template <int n>
double TmsFixedThing<n>::Compare(TmsRef* other) {
  double w[12];
  // Checked before the copy, so that w receives exactly n numbers; its 12 places fit the largest
  // size instantiated below.
  if (other->GetComponents(nullptr) != n) return 1;
  other->GetComponents(w);
  for (int i = 0; i < n; ++i)
    if (v[i] != w[i]) return 1;
  return 0;
}

// The template's body is visible only here, so a size used elsewhere needs its own line, and one
// above 12 also a larger w.
template class TmsFixedThing<2>;
template class TmsFixedThing<3>;
template class TmsFixedThing<12>;

TmsRef* PointThing::Clone() { return NewPointThing(interp, v, line); }

char* PointThing::ToCString(char* buf, int size) {
  char text[96];
  // %lg keeps six significant digits, so 0.123456789 becomes 0.123457 and the text may not give
  // back the exact value.
  std::snprintf(text, sizeof text, "{%lg,%lg}", v[0], v[1]);
  return TextOut(text, buf, size);
}

void PointThing::ToStr(Str& out) { out.Printf("{%lg,%lg}", v[0], v[1]); }

// No size is passed, so the caller's buffer must hold 256 bytes.
void PointThing::Describe(char* buf) { std::snprintf(buf, 256, "Point %lg,%lg", v[0], v[1]); }

TmsRef* VectorThing::Clone() { return NewVectorThing(interp, v, line); }

char* VectorThing::ToCString(char* buf, int size) {
  char text[128];
  std::snprintf(text, sizeof text, "{%lg,%lg,%lg}", v[0], v[1], v[2]);
  return TextOut(text, buf, size);
}

void VectorThing::ToStr(Str& out) { out.Printf("{%lg,%lg,%lg}", v[0], v[1], v[2]); }

void VectorThing::Describe(char* buf) { std::snprintf(buf, 256, "Vector %lg %lg %lg", v[0], v[1], v[2]); }

TmsRef* TransformThing::Clone() { return NewTransformThing(interp, v, line); }

void TransformThing::Describe(char* buf) {
  // The last three of the twelve elements are shown as the translation.
  std::snprintf(buf, 256, "Transform, trans %lg,%lg,%lg", v[9], v[10], v[11]);
}

PointThing* NewPointThing(Tamsel* interp, const double* uv, int line) { return new PointThing(interp, line, uv); }

VectorThing* NewVectorThing(Tamsel* interp, const double* xyz, int line) {
  return new VectorThing(interp, line, xyz);
}

TransformThing* NewTransformThing(Tamsel* interp, const double* elements, int line) {
  return new TransformThing(interp, line, elements);
}
