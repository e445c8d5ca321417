/*
 * Stores lights as rows of the scene's A_LIGHT table and reads them back as names, rays, colours
 * and positions. A ray is one index into three parallel lists (source tracker, target tracker,
 * distance), so the ray functions change those lists together. Colour lives in three separate key
 * channels, reached through kIllum. Position comes from the light solver when it succeeds and
 * otherwise from the stored fixed position, and the transform is built on that.
 */
#include "scene/lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/lightsolve.h"
#include "scene/lightvec_pvt.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {

// Kept in red, green, blue order: the index doubles as the position in rgb arrays and as the byte
// number in packed colours.
const int kIllum[3] = {LightRowF::IllumR, LightRowF::IllumG, LightRowF::IllumB};

bool NameTaken(QilI* s, const char* name) { return FindLightByName(s, name) >= 0; }

// A stored tracker row, or -1 when it lies outside the trackers table.
int TrackerRowOr(QilI* s, int light, int field, int ray) {
  int t = -1;
  s->Get(DT_INT, &t, sizeof t, A_LIGHT, light, field, ray);
  return t >= 0 && t < s->TrackerCount() ? t : -1;
}

}  // namespace

int CreateLight(QilI* s) {
  const int n = s->GetSafeCount(A_LIGHT);
  Str name;
  // Takes the lowest free number, so with Light01 and Light03 present the new light is Light02.
  // The padding is only a minimum width; after Light99 comes Light100.
  for (int k = 1;; ++k) {
    name.Printf("Light%02d", k);
    if (!NameTaken(s, name.Text())) break;
  }
  // The new row goes at the end, so existing light indices stay valid. It has to exist before the
  // fields below are written.
  s->NewNodeTab(A_LIGHT, n);
  s->SetString(name.Text(), A_LIGHT, n, LightF::Name);
  s->SetInt(0, A_LIGHT, n, LightF::AtInfinity);
  const int64_t id = CurrentTimeStamp();
  s->Set(DT_LONG, &id, sizeof id, A_LIGHT, n, LightRowF::UniqueId);
  s->SetInt(0xFFFFFF, A_LIGHT, n, LightF::Color);
  const Vector zero{0, 0, 0};
  s->Set(DT_VECTOR, &zero, sizeof zero, A_LIGHT, n, LightF::FixedPos);
  s->SetInt(0, A_LIGHT, n, LightF::TimeMode);
  s->SetInt(1, A_LIGHT, n, LightF::Show);
  s->SetInt(1, A_LIGHT, n, LightF::IsExported);
  s->SetInt(1, A_LIGHT, n, LightRowF::CastShadow);
  const int none = -1;
  const double noDistance = 0;
  s->NewList(DT_INT, &none, sizeof none, A_LIGHT, n, LightF::Trackers);
  s->NewList(DT_INT, &none, sizeof none, A_LIGHT, n, LightF::Trackers2);
  s->NewList(DT_DBL, &noDistance, sizeof noDistance, A_LIGHT, n, LightRowF::Distances);
  s->NewNodeTab(A_LIGHT, n, LightRowF::Nodes);
  const GenKey white{1.0, 0, 0, -1, 1};
  for (int field : kIllum) s->NewList(DT_GENKEY, &white, sizeof white, A_LIGHT, n, field);
  const int64_t noShot = 0;
  s->Set(DT_LONG, &noShot, sizeof noShot, A_LIGHT, n, LightRowF::IllumShot);
  return n;
}

void GetLightName(QilI* s, int light, Str* out) { s->GetString(out, A_LIGHT, light, LightF::Name); }

void SetLightName(QilI* s, int light, const char* text) {
  s->SetString(text, A_LIGHT, light, LightF::Name);
}

// The comparison is exact and case-sensitive, and the lowest row wins when names repeat.
int FindLightByName(QilI* s, const char* name) {
  Str have;
  for (int i = 0; i < s->GetSafeCount(A_LIGHT); ++i) {
    GetLightName(s, i, &have);
    if (std::strcmp(have.Text(), name) == 0) return i;
  }
  return -1;
}

// Only the source list is counted, which is correct as long as the three ray lists keep equal
// lengths.
int LightRayCount(QilI* s, int light) { return s->GetSafeCount(A_LIGHT, light, LightF::Trackers); }

int LightRaySource(QilI* s, int light, int ray) { return TrackerRowOr(s, light, LightF::Trackers, ray); }

int LightRayTarget(QilI* s, int light, int ray) { return TrackerRowOr(s, light, LightF::Trackers2, ray); }

double LightRayDistance(QilI* s, int light, int ray) {
  double d = 0;
  s->Get(DT_DBL, &d, sizeof d, A_LIGHT, light, LightRowF::Distances, ray);
  return d;
}

// Inserting into one list alone would shift its later entries and pair sources with the wrong
// targets and distances.
void InsertLightRay(QilI* s, int light, int ray) {
  for (int field : {int(LightF::Trackers), int(LightF::Trackers2), int(LightRowF::Distances)})
    s->Insert(1, A_LIGHT, light, field, ray);
}

void SetLightRay(QilI* s, int light, int ray, int source, int target, double distance) {
  s->Set(DT_INT, &source, sizeof source, A_LIGHT, light, LightF::Trackers, ray);
  s->Set(DT_INT, &target, sizeof target, A_LIGHT, light, LightF::Trackers2, ray);
  s->Set(DT_DBL, &distance, sizeof distance, A_LIGHT, light, LightRowF::Distances, ray);
}

void DeleteLightRay(QilI* s, int light, int ray) {
  for (int field : {int(LightF::Trackers), int(LightF::Trackers2), int(LightRowF::Distances)})
    s->Delete(1, A_LIGHT, light, field, ray);
}

void GetLightColorAt(QilI* s, int light, int frame, double rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_LIGHT, light, kIllum[c]);
    // Negative channel values are cut to 0, but there is no upper limit, so callers can receive
    // values above 1.
    rgb[c] = std::max(0.0, chan.Eval1(frame));
  }
}

// Red goes in the low byte. For example (1, 0.5, 0) gives 255 and 128, since 127.5 rounds to even
// in the default rounding mode, and packs as 0x0080FF.
int GetLightColorRGB(QilI* s, int light, int frame) {
  double rgb[3];
  GetLightColorAt(s, light, frame, rgb);
  int packed = 0;
  for (int c = 0; c < 3; ++c) {
    // A channel brighter than white packs as full rather than wrapping.
    const int v = static_cast<int>(std::nearbyint(std::min(rgb[c], 1.0) * 255));
    packed |= v << (8 * c);
  }
  return packed;
}

// Writes a key at this frame in each channel without clamping, so the stored value may lie outside
// 0 to 1.
void SetLightColor(QilI* s, int light, int frame, const double rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_LIGHT, light, kIllum[c]);
    chan.SetKey1(frame, rgb[c]);
  }
}

void SetLightColorRGB(QilI* s, int light, int frame, int bgr) {
  const double rgb[3] = {(bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0,
                         ((bgr >> 16) & 0xFF) / 255.0};
  SetLightColor(s, light, frame, rgb);
}

void ClearLightColorKeys(QilI* s, int light) {
  for (int field : kIllum) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_LIGHT, light, field);
    chan.DeleteKeys(0, 8, 0);
  }
}

// A single key in one channel is enough to count as animated, even though the colour may not
// change over time.
bool LightColorIsAnimated(QilI* s, int light) {
  for (int field : kIllum)
    if (s->GetSafeCount(A_LIGHT, light, field) > 0) return true;
  return false;
}

// Mode 2 never consults the solver, mode 1 passes it frame -1 so the requested frame has no
// influence, and other modes solve for the given frame. If solving fails, the fixed position
// stands.
Vector GetLightPos(QilI* s, int light, int frame) {
  Vector p{0, 0, 0};
  s->Get(DT_VECTOR, &p, sizeof p, A_LIGHT, light, LightF::FixedPos);
  const int mode = s->GetInt(A_LIGHT, light, LightF::TimeMode);
  Vector solved;
  if (mode != 2 && SolveLightPosition(s, light, mode == 1 ? -1 : frame, &solved)) p = solved;
  return p;
}

void GetLightXform(QilI* s, int light, int frame, Transform* out) {
  const Vector p = GetLightPos(s, light, frame);
  Vector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  if (s->GetInt(A_LIGHT, light, LightF::AtInfinity)) {
    // For a light at infinity the position serves as a direction and becomes the z axis; x is then
    // kept horizontal by crossing world Z with it. With p = (0, -2, 0) this gives z = (0, -1, 0),
    // x = (1, 0, 0) and y = (0, 0, 1).
    z = lightvec::Unit(p);
    x = lightvec::Unit(lightvec::Cross(Vector{0, 0, 1}, z));
    // A light straight above or below is parallel to world Z, so the cross product vanishes and an
    // arbitrary horizontal axis has to stand in; y depends on it.
    if (lightvec::IsZero(x)) x = {1, 0, 0};
    y = lightvec::Unit(lightvec::Cross(z, x));
  }
  // The axes fill the first nine numbers row by row, and the position takes the last three.
  const Vector rows[4] = {x, y, z, p};
  for (int r = 0; r < 4; ++r) {
    out->m[3 * r] = rows[r].x;
    out->m[3 * r + 1] = rows[r].y;
    out->m[3 * r + 2] = rows[r].z;
  }
}
