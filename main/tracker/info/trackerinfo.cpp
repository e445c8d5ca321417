// A tracker's information text (its tooltip in the camera and perspective
// views) and the coverage colours of the active object's trackers per frame
// (the time bar's and graph editor's strip).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "prefs/prefids.h"
#include "core/base/localefree.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kTrkValidFlag = 0x04;

// The scene's axis mode applied to a stored vector: 1 shows (x, z, -y),
// 2 shows (x, z, y).
void ShowAxes(int mode, const double in[3], double out[3]) {
  out[0] = in[0];
  // The input is read again after out[1] is written, so in and out must be different arrays.
  out[1] = mode == 1 || mode == 2 ? in[2] : in[1];
  out[2] = mode == 1 ? -in[1] : mode == 2 ? in[1] : in[2];
}

// The y and z lock bits change places in axis modes 1 and 2.
int ShowLockBits(int mode, int bits) {
  if (mode != 1 && mode != 2) return bits & 7;
  // Bit 0 (x) stays, bit 1 moves to bit 2 and bit 2 to bit 1: locks on x and y (3) become 5, shown
  // as x and z. Higher bits are dropped in every mode.
  return (bits & 1) | ((bits & 2) << 1) | ((bits & 4) >> 1);
}

// A tracker with a solve state answers by the far flag stored with it; one without answers by what
// was requested.
bool IsFarTracker(Scene* db, int t) {
  return db->GetInt(A_TRACKER, t, TrkF::SolveState) != 0 ? db->GetInt(A_TRACKER, t, TrkF::IsFar) != 0
                                                          : db->GetInt(A_TRACKER, t, TrkF::FarRequest) != 0;
}

}  // namespace

// Builds the text from the name, the flags in brackets, the owner when there are several objects,
// then 2D, lock and 3D lines, each left out when it has nothing to show.
void TrackerAccess::GetInfoText(int t, int frame, Str* out) {
  QilI* q = Q();
  Scene* db = Db();
  Str name;
  db->GetString(&name, A_TRACKER, t, TrkF::Name);
  std::string text = name.Text();

  std::string flags;
  if (db->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) flags += "ZWT, ";
  if (IsFarTracker(db, t)) flags += "far, ";
  if (db->GetInt(A_TRACKER, t, TrkF::Cliffhanger)) flags += "cliffhanger, ";
  if (db->GetInt(A_TRACKER, t, TrkF::IsSeed)) flags += "seed, ";
  const int locks = db->GetInt(A_TRACKER, t, TrkF::AxisLocks);
  if (locks & 0x10) flags += "pegged, ";
  const int solveState = db->GetInt(A_TRACKER, t, TrkF::SolveState);
  if (solveState == 2) flags += "mocap, ";
  if (!db->GetInt(A_TRACKER, t, TrkF::IsExported)) flags += "no export, ";
  // Each flag ends in a comma and a space, so the last two characters are cut before the bracket
  // closes.
  if (!flags.empty()) text += " (" + flags.substr(0, flags.size() - 2) + ")";

  const int owner = db->GetInt(A_TRACKER, t, TrkF::Owner);
  if (db->GetCount(A_OBJ) > 1) {
    Str objName;
    db->GetString(&objName, A_OBJ, owner, ObjF::Name);
    text += "\r\n";
    text += objName.Text();
  }

  char line[256];
  const int shot = db->GetInt(A_OBJ, owner, ObjF::Shot);
  int w = 0, h = 0;
  // Without shot images w and h stay 0, and the 2D position and the error below then print as
  // zero.
  if (q->GetShotImages(shot)) q->GetShotImageSize(shot, &w, &h);
  double u = 0, v = 0;
  if (GetPos2D(t, frame, &u, &v) & kTrkValidFlag) {
    // Maps -1..1 to 0..w: u = 0.5 in an image 1920 wide gives 1440.
    CFormat(line, sizeof line, "\r\n2D: %.1lf, %.1lf", (1 + u) / 2 * w, (1 + v) / 2 * h);
    text += line;
  }

  const int axisMode = db->GetInt(A_SCENE, ScnF::AxisMode);
  const ObjRef camera = q->GetObjCamera(ObjRef{owner});
  const double worldSize = db->GetDouble(A_OBJ, camera.row, ObjF::WorldSize);
  // A larger world gets fewer decimals: size 100 gives 3, size 0.01 gives 7. A size of zero or
  // less falls back to 5, since it has no logarithm.
  int digits = worldSize > 0 ? static_cast<int>(std::lround(5 - std::log10(worldSize))) : 5;
  digits = std::clamp(digits, 0, 20);
  // The mask also takes bit 3, which ShowLockBits drops, so this block can run with no axis to
  // list.
  if (locks & 0xF) {
    double stored[3] = {0, 0, 0}, shown[3];
    GetLockPos(t, stored);
    ShowAxes(axisMode, stored, shown);
    const int bits = ShowLockBits(axisMode, locks);
    const int target = db->GetInt(A_TRACKER, t, TrkF::Opposite);
    // A target that is no valid tracker row means the lock is to coordinates, so values are
    // printed; otherwise only the axis letters and the target's name.
    if (target < 0 || target >= db->GetCount(A_TRACKER)) {
      text += "\r\nLocks:";
      for (int k = 0; k < 3; ++k) {
        if (!(bits >> k & 1)) continue;
        CFormat(line, sizeof line, " %c=%.*lf", "xyz"[k], digits, shown[k]);
        text += line;
      }
    } else {
      text += "\r\n";
      for (int k = 0; k < 3; ++k)
        if (bits >> k & 1) text += "XYZ"[k];
      Str targetName;
      db->GetString(&targetName, A_TRACKER, target, TrkF::Name);
      text += " locked to: ";
      text += targetName.Text();
      const double dist = db->GetDouble(A_TRACKER, t, TrkF::Dist);
      if (dist != 0) {
        CFormat(line, sizeof line, " distance %.*lf", digits, dist);
        text += line;
      }
    }
  }
  if (solveState != 0) {
    Vector p{0, 0, 0};
    db->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    const double stored[3] = {p.x, p.y, p.z};
    double shown[3];
    ShowAxes(axisMode, stored, shown);
    CFormat(line, sizeof line, "\r\n3D: %.*lf, %.*lf, %.*lf", digits, shown[0], digits, shown[1], digits,
                  shown[2]);
    text += line;
    // The stored error is in half image widths: 0.001 at width 1920 prints as 0.96.
    CFormat(line, sizeof line, "\r\nError: %.2lf hpix", db->GetDouble(A_TRACKER, t, TrkF::Error) * w / 2);
    text += line;
  }
  *out = text.c_str();
}

// Fills out by absolute frame, from 0 to B. Frames before A keep colours[0]; the others are
// coloured by how many trackers of the kind that counts there are usable.
void TrackerAccess::CoverageColors(int a, int b, const int colours[5], Tab<int>* out) {
  QilI* q = Q();
  Scene* db = Db();
  const ObjRef obj = q->activeObject;
  const int shot = q->activeShot;
  const int f0 = db->GetInt(A_SHOT, shot, ShotF::Start), f1 = db->GetInt(A_SHOT, shot, ShotF::Stop);
  // One frame past b is included, then both ends are clamped to the shot: 10..20 in a shot 0..99
  // gives A = 10, B = 21.
  const int A = std::min(std::max(a, f0), f1), B = std::min(std::max(b + 1, f0), f1);
  out->SetCount(std::max(B + 1, 0));
  for (int i = 0; i < out->Count(); ++i) (*out)[i] = colours[0];
  if (std::max(b + 1, f0) < A || B < 0) return;

  // Trackers usable over the step from j to j + 1.
  const int span = B - A + 1;
  // Both tallies are indexed from A, unlike out and hold, which take the absolute frame.
  Tab<int> nearCount, farCount;
  nearCount.SetCount(span);
  farCount.SetCount(span);
  for (int i = 0; i < span; ++i) nearCount[i] = farCount[i] = 0;
  Tab<int> ranges;
  for (int k = 0, n = db->GetSafeCount(A_OBJ, obj.row, ObjF::Trackers); k < n; ++k) {
    const int t = db->GetInt(A_OBJ, obj.row, ObjF::Trackers, k);
    if (t < 0 || t >= db->GetCount(A_TRACKER) || db->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) continue;
    const int recorded = db->GetSafeCount(A_TRACKER, t, TrkF::Track);
    GetEnabledRanges(t, A, std::min(recorded - 1, B), &ranges);
    Tab<int>& tally = IsFarTracker(db, t) ? farCount : nearCount;
    // The ranges come as pairs of first and last enabled frame, both inclusive.
    for (int r = 0; r + 1 < ranges.Count(); r += 2) {
      for (int j = std::max(ranges[r], A); j <= std::min(ranges[r + 1], B); ++j) {
        // A step needs a recorded frame after it inside the shot, so the shot's last frame is
        // never counted.
        if (j + 1 > f1 || j + 1 >= recorded) continue;
        TrackerHist here{}, next{};
        db->Get(DT_TRACKERHIST, &here, sizeof here, A_TRACKER, t, TrkF::Track, j);
        db->Get(DT_TRACKERHIST, &next, sizeof next, A_TRACKER, t, TrkF::Track, j + 1);
        if ((here.flags & kTrkValidFlag) && (next.flags & kTrkValidFlag)) ++tally[j - A];
      }
    }
  }

  Tab<int> runs, hold;
  q->GetObjHoldFrames(obj, A, B, &runs, &hold);
  const int mode = db->GetInt(A_OBJ, obj.row, ObjF::SolverMode);
  const ObjRef camera = q->GetObjCamera(obj);
  // Below low gives colours[1], below mid colours[2], below the preference's count colours[3],
  // otherwise colours[4]. With low 4 and mid 6, five near trackers give colours[2].
  int farLow = 2, farMid = 3, nearLow = 4, nearMid = db->GetInt(A_OBJ, camera.row, ObjF::LensMode) == 2 ? 7 : 6;
  if (mode == 2 || mode == 3) farLow = nearLow = 2, farMid = nearMid = 3;
  if (mode == 9) farLow = nearLow = 0, farMid = nearMid = 1;
  // With both limits at 0 no count falls below them, so only colours[3] and colours[4] can appear.
  if (mode == 10) farLow = nearLow = farMid = nearMid = 0;
  const int safe = PrefInt(kPrefSafeCount);
  for (int j = A; j <= B; ++j) {
    // Hold frames are judged by far trackers alone; solver modes 2 and 3 do this on every frame.
    const bool useFar = (j < hold.Count() && hold[j]) || mode == 2 || mode == 3;
    const int count = useFar ? farCount[j - A] : nearCount[j - A];
    const int low = useFar ? farLow : nearLow, mid = useFar ? farMid : nearMid;
    (*out)[j] = count < low ? colours[1] : count < mid ? colours[2] : count < safe ? colours[3] : colours[4];
  }
  // The shot's last frame has a tally of zero because no step starts there, so it takes its
  // neighbour's colour.
  if (A < B && std::max(b + 1, f0) >= f1) (*out)[B] = (*out)[B - 1];
}
