// Upgrading the image-preprocessor data of shot rows and prep sets.
#include <cmath>

#include "scene/lens/advlens.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneupgrade.h"
#include "scene/upgrade_pvt.h"

using namespace sceneops;
using namespace upgrade;

// Each of the three steps runs only while its field still has the old type, so a converted row
// passes through unchanged. Returns the number of changes made.
int ConvertPrepKeys(QilI* s, int t, int r) {
  int c = 0;
  if (ListElemType(s, t, r, ShotF::Levels) == DT_PRELEVELKEY) {
    int n = s->GetCount(t, r, ShotF::Levels);
    // The old keys are read out first, because MakeChannel makes the new list in the same field.
    Tab<PreLevelKey> old;
    for (int k = 0; k < n; ++k) {
      PreLevelKey p;
      s->Get(DT_PRELEVELKEY, &p, sizeof p, t, r, ShotF::Levels, k);
      old.Append(p);
    }
    MakeChannel(s, t, r, ShotF::Levels, 0, 0.5, 1, 0, false);
    for (int k = 0; k < n; ++k) {
      GenKey g{old[k].low, old[k].mid, old[k].high, old[k].frame, 0};
      s->Set(DT_GENKEY, &g, sizeof g, t, r, ShotF::Levels, k);
    }
    ++c;
  }
  if (ListElemType(s, t, r, ShotF::RoiCenter) == DT_PREROIKEY) {
    if (FieldCount(s, t, r) <= ShotF::RoiSize) {
      MakeChannel(s, t, r, ShotF::RoiSize, 1, 1, 0, 0, true);
      ++c;
    }
    int n = s->GetCount(t, r, ShotF::RoiCenter);
    Tab<PreROIKey> old;
    for (int k = 0; k < n; ++k) {
      PreROIKey p;
      s->Get(DT_PREROIKEY, &p, sizeof p, t, r, ShotF::RoiCenter, k);
      old.Append(p);
    }
    MakeChannel(s, t, r, ShotF::RoiCenter, 0, 0, 0, 0, false);
    // The values move across without arithmetic: minX and minY become the centre, maxX and maxY
    // the size. When the size field is no channel, the second pair is dropped and that field stays
    // as it was.
    bool sizeIsChannel = ListElemType(s, t, r, ShotF::RoiSize) == DT_GENKEY;
    for (int k = 0; k < n; ++k) {
      GenKey centre{old[k].minX, old[k].minY, 0, old[k].frame, 0};
      GenKey size{old[k].maxX, old[k].maxY, 0, old[k].frame, 0};
      s->Set(DT_GENKEY, &centre, sizeof centre, t, r, ShotF::RoiCenter, k);
      if (sizeIsChannel) s->Set(DT_GENKEY, &size, sizeof size, t, r, ShotF::RoiSize, k);
    }
    ++c;
  }
  if (s->GetSafeType(t, r, ShotF::Color) == DT_DBL) {
    // All four plain numbers are read before their fields become channels. A missing scale counts
    // as 1, a missing hue or distort as 0. Each number then becomes a single key at frame 0.
    double color = s->GetDouble(t, r, ShotF::Color), hue = DoubleOr(s, 0, t, r, ShotF::Hue);
    double distort = DoubleOr(s, 0, t, r, ShotF::Distort), scale = DoubleOr(s, 1, t, r, ShotF::Scale);
    MakeChannel(s, t, r, ShotF::Hue, 0, 0, 0, 0, false);
    MakeChannel(s, t, r, ShotF::Distort, 0, 0, 0, 1, false);
    MakeChannel(s, t, r, ShotF::Color, 1, 0, 0, 0, false);
    MakeChannel(s, t, r, ShotF::Scale, 1, 0, 0, 0, false);
    const struct {
      int field;
      double v;
      int type;
    } keys[] = {{ShotF::Color, color, 0}, {ShotF::Hue, hue, 0}, {ShotF::Scale, scale, 0}, {ShotF::Distort, distort, 1}};
    for (const auto& k : keys) {
      GenKey g{k.v, 0, 0, 0, k.type};
      s->Set(DT_GENKEY, &g, sizeof g, t, r, k.field, 0);
    }
    ++c;
  }
  return c;
}

// A list is left alone, a number becomes a channel with one key, and an empty field becomes a
// channel with one key of 0.
int PrepValueToChannel(QilI* s, int row, int field) {
  int ty = s->GetSafeType(A_PREPSET, row, field);
  if (ty == DT_LIS) return 0;
  double v = 0;
  if (ty == DT_DBL) v = s->GetDouble(A_PREPSET, row, field);
  else if (ty != DT_NUL) return -1;  // no version wrote this: left as it is
  GenKey def{0, 0, 0, 0, 1}, key{v, 0, 0, 0, 1};
  s->NewList(DT_GENKEY, &def, sizeof def, A_PREPSET, row, field);
  s->Set(DT_GENKEY, &key, sizeof key, A_PREPSET, row, field, 0);
  return 0;
}

int upgrade::UpgradeColourCurves(QilI* s, int t, int r, bool emptySlotIsMissing) {
  int c = 0;
  // A row too short for the field lacks it in either case. UpgradePrepSet passes true, so there an
  // empty slot inside a longer row counts as missing too.
  auto missing = [&](int f) {
    return FieldCount(s, t, r) <= f || (emptySlotIsMissing && s->GetSafeType(t, r, f) == DT_NUL);
  };
  if (missing(ShotF::KurveEnables)) {
    s->InitZazide(t, r);
    s->ResetZazide(t, r);
    ++c;
  }
  // Rows from before the saturation curve have the other four only.
  const int before = FieldCount(s, t, r);
  const int saturation = 4;
  if (missing(ShotF::KurvePointsFirst + saturation)) {
    s->NewNodeTab(t, r, ShotF::KurvePointsFirst + saturation);
    int8_t one = 1;
    s->NewList(DT_CHAR, &one, 1, t, r, ShotF::KurveCornersFirst + saturation);
    s->ResetKurve(t, r, saturation);
    ++c;
  }
  // A row that already reached past the last corner list is taken to have them all.
  if (before > ShotF::KurveCornersFirst + saturation) return c;
  // Rows from before the corner flags: one flag per control point.
  for (int k = 0; k <= saturation; ++k) {
    if (s->GetSafeType(t, r, ShotF::KurveCornersFirst + k) != DT_NUL) continue;
    // Points of the saturation curve start as corners (1), those of the other curves do not (0). A
    // curve with five points gets five such flags.
    int8_t def = k == saturation ? 1 : 0;
    s->NewList(DT_CHAR, &def, 1, t, r, ShotF::KurveCornersFirst + k);
    int ty = s->GetSafeType(t, r, ShotF::KurvePointsFirst + k);
    int m = ty == DT_LIS || ty == DT_NOD ? s->GetSafeCount(t, r, ShotF::KurvePointsFirst + k) : 0;
    for (int e = 0; e < m; ++e) s->Set(DT_CHAR, &def, 1, t, r, ShotF::KurveCornersFirst + k, e);
  }
  return c;
}

// The version is in hundredths counted from 2000, so 2019.03 is 1903. Most steps test for what is
// missing and can be repeated; the two that alter existing keys depend on the version instead.
int UpgradePrepSet(QilI* s, int r, int intVersion) {
  const int t = A_PREPSET;
  int c = ConvertPrepKeys(s, t, r);
  auto missing = [&](int f) { return s->GetSafeType(t, r, f) == DT_NUL; };
  if (missing(3)) { NewStamp(s, t, r, 3); ++c; }
  if (missing(4)) { PutInt(s, -1, t, r, 4); ++c; }
  if (missing(5)) { PutInt(s, -1, t, r, 5); ++c; }
  if (missing(6)) { PutString(s, "", t, r, 6); ++c; }
  if (missing(7)) { PutInt(s, 0, t, r, 7); ++c; }
  // The root may be taken only once, hence the version test: 0.81 becomes 0.9, and a second pass
  // would make it about 0.949. A value of 1 is its own root and is not counted. The absolute value
  // keeps a negative number from giving NaN.
  if (intVersion <= 1903 && ListElemType(s, t, r, ShotF::Eccentricity) == DT_GENKEY) {
    for (int k = 0, m = s->GetCount(t, r, ShotF::Eccentricity); k < m; ++k) {
      GenKey g;
      s->Get(DT_GENKEY, &g, sizeof g, t, r, ShotF::Eccentricity, k);
      if (g.x == 1.0) continue;
      g.x = std::sqrt(std::fabs(g.x));
      s->Set(DT_GENKEY, &g, sizeof g, t, r, ShotF::Eccentricity, k);
      ++c;
    }
  }
  if (intVersion <= 2200 && s->GetSafeType(t, r, 75) == DT_STR && s->GetLen(t, r, 75) > 1 &&
      IsList(s, t, r, ShotF::Levels))
    s->Delete(s->GetCount(t, r, ShotF::Levels), t, r, ShotF::Levels, 0);
  // One field decides for all five, and PrepValueToChannel passes over those that are lists
  // already.
  if (!IsList(s, t, r, ShotF::Blur))
    for (int f : {28, 113, 114, 65, 117}) PrepValueToChannel(s, r, f);
  c += UpgradeColourCurves(s, t, r, true);
  // Field 287 ends the range that StorePrepSet and ApplyPrepSet copy, so the row is lengthened to
  // reach it.
  if (FieldCount(s, t, r) <= 287) {
    s->Set(DT_NUL, nullptr, 0, t, r, 287);
    ++c;
  }
  if (InitAdvLensChannels(s, IntOr(s, 1, t, r, ShotF::PreLensType), t, r, ShotF::PreLensParamFirst, 0)) ++c;
  return c;
}
