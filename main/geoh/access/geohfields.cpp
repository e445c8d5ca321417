#include "geoh/access/geohfields.h"

#include <cmath>

#include "geoh/access/geoh_pvt.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

const double kGeoHDefaultMin[kGeoHJointChannels] = {
    -100, -100, -100, -2.0943951023931953, -8.726646259971648, -8.726646259971648};
const double kGeoHDefaultMax[kGeoHJointChannels] = {
    100, 100, 100, 2.0943951023931953, 8.726646259971648, 8.726646259971648};

double GeoHDefaultLockValue(int channel) { return channel == 6 ? 100.0 : 0.0; }

void GeoHTurnTrig(double angle, double* sine, double* cosine) {
  *sine = std::sin(angle);
  *cosine = std::cos(angle);
}

void XformFromGeoHChannels(const double v[6], Transform* out) {
  double s[3], c[3];
  for (int i = 0; i < 3; ++i) GeoHTurnTrig(v[3 + i], &s[i], &c[i]);
  XformFromGeoHTurns(v, s, c, out);
}

void XformFromGeoHTurns(const double v[6], const double s[3], const double c[3], Transform* out) {
  const double sa = s[0], ca = c[0];
  const double sb = s[1], cb = c[1];
  const double sg = s[2], cg = c[2];
  double* m = out->m;
  m[0] = cb * cg - sb * sa * sg;
  m[1] = cb * sg + sb * sa * cg;
  m[2] = -sb * ca;
  m[3] = -ca * sg;
  m[4] = ca * cg;
  m[5] = sa;
  m[6] = sb * cg + sa * cb * sg;
  m[7] = sb * sg - sa * cb * cg;
  m[8] = cb * ca;
  m[9] = v[0];
  m[10] = v[1];
  m[11] = v[2];
}

void XformToGeoHChannels(const Transform* xform, double v[6]) {
  const double* m = xform->m;
  v[0] = m[9];
  v[1] = m[10];
  v[2] = m[11];
  const double h = std::sqrt(m[3] * m[3] + m[4] * m[4]);
  if (std::fabs(h) < 1e-8) {
    v[3] = std::atan2(m[5], 0.0);
    v[4] = 0;
    v[5] = std::atan2(m[1], m[0]);
  } else {
    v[3] = std::atan2(m[5], h);
    v[4] = std::atan2(-m[2], m[8]);
    v[5] = std::atan2(-m[3], m[4]);
  }
}

int NextGeoHColorFrom(int* counter) {
  int c = *counter;
  c = c >= 335 ? c - 335 : c + 241;
  *counter = c;
  int r, g, b;
  if (c <= 191) {
    r = 192 - c, g = c, b = 0;
  } else if (c <= 383) {
    r = 0, g = 384 - c, b = c - 192;
  } else {
    r = c - 384, g = 0, b = 576 - c;
  }
  return (r + 63) | (g + 63) << 8 | (b + 63) << 16;
}

int NextGeoHColor() {
  static int counter = 64;
  return NextGeoHColorFrom(&counter);
}

namespace {

void NewLockList(Scene* db, int row, int channel) {
  const GenKey def{GeoHDefaultLockValue(channel), 0, 0, -1, 1};
  db->NewList(DT_GENKEY, &def, sizeof def, A_OBJ, row, ObjF::GeoHLockValueFirst + channel);
}

void NewTrack(Scene* db, int row, int field) {
  const uint32_t none = 0xFFFFFFFFu;
  db->NewList(DT_ENABLE, &none, 4, A_OBJ, row, field);
}

template <typename T>
void NewEmpty(Scene* db, int type, T def, int row, int field) {
  db->NewList(type, &def, sizeof def, A_OBJ, row, field);
}

}  // namespace

void ObjectAccess::ResetGeoHBinding(ObjRef o) {
  Scene* db = Db();
  const int r = o.row;
  db->SetString("", A_OBJ, r, ObjF::GeoVertexWeightFile);
  db->SetString("", A_OBJ, r, ObjF::GeoVertexWeightStamp);
  db->SetInt(kGeoHDefaultWeightChannel, A_OBJ, r, ObjF::GeoVertexWeightChannel);
  const int64_t none = 0;
  db->Set(DT_LONG, &none, 8, A_OBJ, r, ObjF::GeoHMeshId);
  db->SetInt(0, A_OBJ, r, ObjF::GeoHMeshVertexCount);
  db->SetInt(0, A_OBJ, r, ObjF::GeoHMeshFaceCount);
  NewEmpty(db, DT_FLOAT, 1.0f, r, ObjF::GeoHWeights);
  NewEmpty(db, DT_INT, int32_t{-1}, r, ObjF::GeoHVertices);
  NewEmpty(db, DT_INT, int32_t{-1}, r, ObjF::GeoHFaces);
}

void ObjectAccess::InitGeoHFields(ObjRef o, int groups) {
  Scene* db = Db();
  const int r = o.row;
  if (groups & kGeoHGroupCore) {
    db->SetInt(0, A_OBJ, r, ObjF::GeoHLock);
    const int64_t none = 0;
    db->Set(DT_LONG, &none, 8, A_OBJ, r, ObjF::GeoHParent);
    NewTrack(db, r, ObjF::GeoHAffectParent);
    const Transform id = geoh::Identity();
    db->Set(DT_TRANSFORM, &id, sizeof id, A_OBJ, r, ObjF::GeoHPivot);
    for (int c = 0; c < kGeoHJointChannels; ++c) {
      db->SetDouble(kGeoHDefaultMin[c], A_OBJ, r, ObjF::GeoHMinFirst + c);
      db->SetDouble(kGeoHDefaultMax[c], A_OBJ, r, ObjF::GeoHMaxFirst + c);
    }
    for (int c = 0; c < kGeoHChannels; ++c) NewLockList(db, r, c);
    for (int c = 0; c < kGeoHChannels; ++c) NewTrack(db, r, ObjF::GeoHLockedFirst + c);
    ResetGeoHBinding(o);
  }
  if (groups & kGeoHGroupFrameError) NewEmpty(db, DT_FLOAT, -1.0f, r, ObjF::GeoHFrameError);
  if (groups & kGeoHGroupKeyFrames) NewEmpty(db, DT_INT, int32_t{-1}, r, ObjF::GeoHKeyFrames);
  if (groups & kGeoHGroupLinks) {
    NewEmpty(db, DT_LONG, int64_t{0}, r, ObjF::GeoHMeshes);
    NewEmpty(db, DT_LONG, int64_t{0}, r, ObjF::GeoHChildren);
  }
  if (groups & kGeoHGroupIsFine) db->SetInt(0, A_OBJ, r, ObjF::GeoHIsFine);
  if (groups & kGeoHGroupKeyEvery) db->SetInt(0, A_OBJ, r, ObjF::GeoHKeyEvery);
  if (groups & kGeoHGroupSolver) {
    db->SetInt(0, A_OBJ, r, ObjF::GeoHUnbound);
    db->SetDouble(PrefDouble(PrefId::GeoHPref291), A_OBJ, r, ObjF::GeoHOverscan);
    db->SetInt(0, A_OBJ, r, ObjF::GeoHCareful);
    db->SetDouble(PrefDouble(PrefId::GeoHPref292), A_OBJ, r, ObjF::GeoHCareFilter);
  }
  if (groups & kGeoHGroupSpinny) db->SetInt(0, A_OBJ, r, ObjF::GeoHSpinny);
  if (groups & kGeoHGroupFancyBones)
    db->SetInt(kGeoHDefaultFancyBones, A_OBJ, r, ObjF::GeoHFancyBones);
  if (groups & kGeoHGroupDontTrack) NewEmpty(db, DT_INT, int32_t{-1}, r, ObjF::GeoHDontTrack);
}

void ObjectAccess::ReportLocked() { LockedItemAlert(Q()); }
