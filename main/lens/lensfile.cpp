// The two readers of lens files: the sampled curve into a map, and the
// preprocessor settings into a shot.
#include "lens/lensfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "core/spline.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/text/xmlnode.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The root element: a document with an XML declaration reads as a node
// "xml" holding it.
const XmlNode* RootOf(const XmlNode& doc) {
  if (doc.tag == "xml") return doc.ChildCount() > 0 ? doc.Child(0) : nullptr;
  return &doc;
}

// atof and atoi, without atoi's undefined overflow.
double Number(const char* text) { return CStrtod(text, nullptr); }
int Integer(const char* text) {
  const long v = std::strtol(text, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool Attribute(const XmlNode& node, const char* name, Str* value) { return node.GetAttribute(Str(name), *value); }

// The samples of one DATA element, under the readers' rules.
void ReadSamples(const XmlNode& data, Tab<double>* rin, Tab<double>* rout) {
  rin->Clear();
  rout->Clear();
  double r = 0, d = 0;  // a missing attribute keeps the previous sample's value
  for (int i = 0; i < data.ChildCount(); ++i) {
    const XmlNode& sample = *data.Child(i);
    if (sample.tag != "sample") continue;
    Str text;
    if (Attribute(sample, "rin", &text)) r = Number(text);
    if (Attribute(sample, "rout", &text)) d = Number(text);
    if (!std::isfinite(r) || !std::isfinite(d)) break;
    const double prevIn = rin->Count() ? (*rin)[rin->Count() - 1] : 0;
    const double prevOut = rout->Count() ? (*rout)[rout->Count() - 1] : 0;
    // The spline needs rising radii; a falling curve has no inverse.
    if (d < prevOut) break;
    if (rin->Count() == 0) {
      if (r < 0) break;
      if (r > 0) {
        rin->Add(0);
        rout->Add(0);
      }
    } else if (!(r > prevIn)) {
      break;
    }
    rin->Add(r);
    rout->Add(d);
  }
}

}  // namespace

TabLensCali* ReadLensFileMap(const char* path) {
  struct stat st;
  if (!StatReadableFile(path, &st)) return nullptr;
  XmlNode doc;
  if (!doc.ReadFile(path)) return nullptr;
  const XmlNode* root = RootOf(doc);
  if (!root || root->tag != "Lens") return nullptr;
  auto* map = new TabLensCali;
  map->path = path;
  map->name = path;
  map->stamp = FileStampOf(st);
  Str text;
  if (Attribute(*root, "title", &text)) map->name = text;
  if (Attribute(*root, "mm", &text)) map->mm = Integer(text);
  for (int i = 0; i < root->ChildCount(); ++i) {
    const XmlNode& child = *root->Child(i);
    if (child.tag == "FLEN")
      CScan(child.text.Text(), "%lg", &map->nominalFov);
    else if (child.tag == "BPW")
      CScan(child.text.Text(), "%lg", &map->nominalBackPlate);
    else if (child.tag == "DATA")
      ReadSamples(child, &map->rin, &map->rout);
  }
  const int n = map->rin.Count();
  if (n < 2) {
    delete map;
    return nullptr;
  }
  map->rout2.SetCount(n);
  SplineSetup(map->rin.Items(), map->rout.Items(), n, map->rout2.Items());
  map->maxRadius = map->rout[n - 1];
  map->BuildInverseTable();
  if (!map->TablesFinite()) {
    delete map;
    return nullptr;
  }
  return map;
}

namespace {

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN
bool Positive(double v) { return v > 0 && std::isfinite(v); }
bool Degrees(double v) { return v > 0 && v < 180; }

// Camera fov: the seed key at the first frame, lens mode 0 (fixed), and
// the seed list interpolated again.
void SetCameraFov(QilI* scene, int shot, int frame, double fovRad) {
  ObjRef camera;
  camera.row = scene->GetShotCamera(shot);
  if (!camera.Ok()) return;
  scene->SetObjSeedFOV(camera, frame, 2, fovRad);
  scene->SetInt(0, A_OBJ, camera.row, ObjF::LensMode);
  scene->InterpolateObjFOV(camera, 1, 1);
}

// "left 1 right top 1 bottom"; all six numbers or nothing.
void SetPadding(QilI* scene, int shot, const char* text) {
  double n[6];
  if (CScan(text, "%lf %lf %lf %lf %lf %lf", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) return;
  const double left = n[0], right = n[2], top = n[3], bottom = n[5];
  for (double pad : {left, right, top, bottom})
    if (!InRange(pad, 0, 10)) return;  // +-1e30 would overflow the warp's rint(pad * width)
  scene->SetShotPadding(shot, left, top, right, bottom);
}

void ApplySetting(QilI* scene, int shot, int frame, const Str& key, const Str& text) {
  const double v = Number(text);
  if (key == "fov") {
    if (Degrees(v)) scene->SetShotFOVKey(shot, frame, v * kPi / 180);
  } else if (key == "camfov") {
    if (Degrees(v)) SetCameraFov(scene, shot, frame, v * kPi / 180);
  } else if (key == "quadratic") {
    if (std::isfinite(v)) scene->SetShotDistortKey(shot, frame, v);
  } else if (key == "cubic") {
    if (std::isfinite(v)) scene->SetShotCubicKey(shot, frame, v);
  } else if (key == "quartic") {
    if (std::isfinite(v)) scene->SetShotQuarticKey(shot, frame, v);
  } else if (key == "bpw") {
    if (Positive(v)) scene->SetDouble(v, A_SHOT, shot, ShotF::RawBackPlateWidth);
  } else if (key == "scale") {
    if (Positive(v)) scene->SetShotAdjustScaleKey(shot, frame, v);
  } else if (key == "resample") {
    // Only the resample bit: the field's other bits are the stabiliser's.
    const int mode = scene->GetInt(A_SHOT, shot, ShotF::StabilizeMode);
    scene->SetInt((mode & ~0x80) | (Integer(text) & 0x80), A_SHOT, shot, ShotF::StabilizeMode);
  } else if (key == "outhres" || key == "outvres") {
    if (InRange(v, 1, 65536))
      scene->SetInt(static_cast<int>(v), A_SHOT, shot, key == "outhres" ? ShotF::OutHRes : ShotF::OutVRes);
  } else if (key == "outaspect") {
    if (Positive(v)) scene->SetDouble(v, A_SHOT, shot, ShotF::OutAspect);
  } else if (key == "padding") {
    SetPadding(scene, shot, text);
  }
}

}  // namespace

bool ApplyLensFileSettings(QilI* scene, int shot, const char* name) {
  Str path(name);
  if (TheCaliMapCache) TheCaliMapCache->PathOf(Str(name), &path);
  Str ext;
  ext.ExtensionOf(path, 1);
  if (ext != ".lni") return false;
  XmlNode doc;
  if (!doc.ReadFile(path)) return false;
  const XmlNode* root = RootOf(doc);
  if (!root || root->tag != "Lens") return false;
  const int at = root->FindChild("SETTINGS");
  if (at < 0) return false;
  const XmlNode& settings = *root->Child(at);
  const int frame = scene->GetInt(A_SHOT, shot, ShotF::Start);
  for (int i = 0; i < settings.ChildCount(); ++i)
    ApplySetting(scene, shot, frame, settings.Child(i)->tag, settings.Child(i)->text);
  return true;
}
