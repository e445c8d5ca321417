/*
 * Collects a solver's lens, the shot's settings and a radial table in a LensFileWriter and writes
 * them to a path. FillLensSolverFile fills the three parts in turn, and WriteLensSolverFile adds
 * the title and the error text. Without a valid shot the settings are left out, and without a lens
 * model the table is.
 */
#include "lens/lenssolverlni.h"

#include <cmath>

#include "lens/lensfilewriter.h"
#include "lens/lenssolver.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

void FillInfo(QmLensSolver& s, LensFileWriter* w) {
  w->InfoInt("lenstype", s.lenstype);
  w->InfoInt("distotype", s.DistoType());
  // Converted to degrees, while fov below goes out in the solver's own unit.
  w->Info("outfov", s.outfov * kLensDegPerRad);
  w->Info("outaspect", s.outaspect);
  w->Info("u0", s.uvCenter[0]);
  w->Info("v0", s.uvCenter[1]);
  w->Info("tx", s.tilt[0]);
  w->Info("ty", s.tilt[1]);
  w->Info("fov", s.lensfov);
  w->Info("radius", s.lensradius);
  w->Info("quadratic", s.quadratic);
  w->Info("cubic", s.cubic);
  w->Info("quartic", s.quartic);
  w->Info("rms", s.RMSPixels());
}

// The type is checked before the read; a field that does not hold a double counts as 0.
double ShotDouble(QilI* q, int shot, int field) {
  return q->GetSafeType(A_SHOT, shot, field) == DT_DBL ? q->GetDouble(A_SHOT, shot, field) : 0.0;
}

int ShotInt(QilI* q, int shot, int field) {
  return q->GetSafeType(A_SHOT, shot, field) == DT_INT ? q->GetInt(A_SHOT, shot, field) : 0;
}

void FillSettings(QmLensSolver& s, LensFileWriter* w) {
  QilI* q = s.scene;
  const int shot = s.shot;
  if (!q || shot < 0 || shot >= q->GetSafeCount(A_SHOT)) return;
  const int f = s.shotStart;
  double fov = 0.0;
  // Without an object the field of view is written as 0.
  if (s.object >= 0) q->GetObjFOV(ObjRef{s.object}, f, &fov);
  w->Setting("fov", fov);
  w->Setting("quadratic", q->GetShotDistort(shot, f));
  w->Setting("cubic", q->GetShotCubic(shot, f));
  w->Setting("quartic", q->GetShotQuartic(shot, f));
  w->Setting("bpw", ShotDouble(q, shot, ShotF::RawBackPlateWidth));
  w->Setting("scale", q->GetShotAdjustScale(shot, f));
  // The masked bit is written as it is, so the value is 0 or 128, not 0 or 1.
  w->SettingInt("resample", ShotInt(q, shot, ShotF::StabilizeMode) & 128);
  w->SettingInt("outhres", ShotInt(q, shot, ShotF::OutHRes));
  w->SettingInt("outvres", ShotInt(q, shot, ShotF::OutVRes));
  w->Setting("outaspect", ShotDouble(q, shot, ShotF::OutAspect));
  w->Padding(ShotDouble(q, shot, ShotF::PadLeft), ShotDouble(q, shot, ShotF::PadRight),
             ShotDouble(q, shot, ShotF::PadTop), ShotDouble(q, shot, ShotF::PadBottom));
}

void FillTable(QmLensSolver& s, LensFileWriter* w) {
  if (!s.lensModel) return;
  // Twice the distance from the centre to the output view's corner, in half heights. At aspect
  // 16/9 this is about 4.079, so k runs to 815 at most.
  const double end = 2.0 * std::sqrt(s.outaspect * s.outaspect + 1.0);
  for (int k = 0;; ++k) {
    // Computed from k rather than summed, so rounding does not build up along the table.
    const double rin = 0.005 * k;
    if (!(rin <= end)) break;
    // Dividing by the aspect turns half heights into half widths, and by outFocal into the ray's
    // slope: rin = outaspect is the right edge of the view.
    double v[3] = {rin / (s.outaspect * s.outFocal), 0.0, -1.0};
    const double len = std::sqrt(v[0] * v[0] + 1.0);
    v[0] /= len, v[2] /= len;
    double c[2];
    s.RayToImage(v, c, nullptr, 0);
    // The x of the image point is in half widths, so the aspect brings it to half heights before
    // the radius is taken.
    const double rout = std::sqrt((c[0] * s.imageAspect) * (c[0] * s.imageAspect) + c[1] * c[1]) * s.padcomp;
    // A NaN is never smaller than the radius before it: without this test
    // the table would carry it and everything after it.
    if (!std::isfinite(rout) || !w->Sample(rin, rout)) break;
  }
}

}  // namespace

void FillLensSolverFile(QmLensSolver& s, LensFileWriter* w) {
  FillInfo(s, w);
  FillSettings(s, w);
  FillTable(s, w);
}

bool WriteLensSolverFile(QmLensSolver& s, const char* title, const char* path, Str* error) {
  LensFileWriter w(LensFileLayout::kMaster, title ? title : "");
  FillLensSolverFile(s, &w);
  Str why;
  // An empty path fails before Write is tried; the caller gets the path, not the writer's reason
  // in why.
  if (!path || !*path || !w.Write(path, &why)) {
    error->Printf("Could not write %s", path ? path : "");
    return false;
  }
  return true;
}
