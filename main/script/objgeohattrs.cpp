// The GeoH names of a camera's or moving object's script object: the
// channel families chosen by a trailing digit and the counts of the row's
// GeoH lists.
#include <cstring>

#include "geoh/geohchannels.h"
#include "geoh/geohweights.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/objthing_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace objthing {

namespace {

// The channel values by prefix; longer names stand before the names they
// begin with.
const struct {
  const char* prefix;
  int view;
} kChannelViews[] = {
    {"geoLock", kGeoHViewLocks},       {"geoActualW", kGeoHViewWorld},   {"geoActual", kGeoHViewJoints},
    {"geoMin", kGeoHViewMinimums},     {"geoMax", kGeoHViewMaximums},    {"geoPivotW", kGeoHViewPivotWorld},
    {"geoPivot", kGeoHViewPivotParent},
};

int KeyTypeAt(QilI* scene, int row, int channel, int frame) {
  if (scene->GetSafeType(A_OBJ, row, ObjF::GeoHLockValueFirst + channel) != DT_LIS) return 0;
  GenKeyChan chan;
  chan.Attach(scene, 1, A_OBJ, row, ObjF::GeoHLockValueFirst + channel);
  const int key = chan.FindKey(frame);
  return key >= 0 ? chan.GetKeyType(key) : 0;
}

// The weighted centre of the vertices the object moves at the frame, in
// the mesh's own units (its per-axis scale taken out) and the script's axes.
TmsRef* CentreOfMoved(Tamsel* interp, QilI* scene, int row, int at) {
  const int frame = interp->CurrentFrame();
  if (frame < 0) return nullptr;
  double c[3] = {0, 0, 0};
  int holder = -1;
  const int mesh = scene->FindGeoHMesh(ObjRef{row}, &holder);
  if (mesh >= 0) {
    GetGeoHCentroid(scene, c, ObjRef{row}, frame);
    Vector scale{1, 1, 1};
    if (scene->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
      scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
    const double by[3] = {scale.x, scale.y, scale.z};
    for (int k = 0; k < 3; ++k) c[k] /= by[k] == 0 ? 1 : by[k];
  }
  TmsRef* r = interp->GetVectorAttr(c, "vec", 2, nullptr);
  if (r) r->line = at;
  return r;
}

}  // namespace

int GeoHChannelView(const char* name) {
  for (const auto& v : kChannelViews)
    if (Starts(name, v.prefix)) return v.view;
  return -1;
}

TmsRef* GeoHFamily(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const size_t n = std::strlen(name);
  if (n < 2 || name[n - 1] < '1' || name[n - 1] > '7' || !Starts(name, "geo")) return nullptr;
  const int channel = name[n - 1] - '1';
  const int frame = interp->CurrentFrame();
  const ObjRef o{row};
  auto num = [&](double v) { return NewDoubleThing(interp, at, v); };
  // Every family addresses the channel at the frame.
  const bool family = Starts(name, "geoLock") || Starts(name, "geoActual") || Starts(name, "geoMin") ||
                      Starts(name, "geoMax") || Starts(name, "geoPivot");
  if (!family || frame < 0) return nullptr;
  if (Starts(name, "geoLockedIsKeyed")) return num(scene->FindGeoHLockedKey(o, channel, frame) >= 0);
  if (Starts(name, "geoLockIsKeyed")) return num(scene->FindGeoHLockKey(o, channel, frame) >= 0);
  if (Starts(name, "geoLockKeyType")) return num(KeyTypeAt(scene, row, channel, frame));
  if (Starts(name, "geoLocked")) return num(scene->GetGeoHLocked(o, channel, frame));
  const int view = GeoHChannelView(name);
  if (view < 0) return nullptr;
  double values[7];
  GetGeoHChannels(scene, view, row, frame, values);
  return num(channel >= 3 && channel <= 5 ? values[channel] * kDegPerRad : values[channel]);
}

TmsRef* GeoHValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  if (Is(name, "geoVertexWeightCount"))
    return NewDoubleThing(interp, at, scene->GetSafeCount(A_OBJ, row, ObjF::GeoHWeights));
  if (Is(name, "geoDontTrackCount"))
    return NewDoubleThing(interp, at, scene->GetSafeCount(A_OBJ, row, ObjF::GeoHDontTrack));
  if (Is(name, "geoCOG")) return CentreOfMoved(interp, scene, row, at);
  return nullptr;
}

}  // namespace objthing
