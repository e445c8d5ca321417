// The five colour curves of a shot or prep-set row (Y, R, G, B, S): their
// fields, defaults and resets, the control points (each an animated 2-D
// channel) and the sample lists the preprocessor fits its splines through.
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"

namespace {
constexpr int kCurves = 5;
constexpr int kSaturation = 4;
constexpr int kKeyLen = static_cast<int>(sizeof(GenKey));

// Each curve has one points field and one corners field, laid out consecutively, so k must be 0 to
// 4; another value would address a field that is not a curve's.
int PointsField(int k) { return ShotF::KurvePointsFirst + k; }
int CornersField(int k) { return ShotF::KurveCornersFirst + k; }
// The saturation curve is flat at 1 and its points are corners by default.
double FirstY(int k) { return k == kSaturation ? 1 : 0; }
char DefaultCorner(int k) { return k == kSaturation ? 1 : 0; }

// Ties a channel to control point i of curve k. The point's key list sits one level below the
// curve's points field and each key carries two components, x and y. The channel has to be bound
// before any of its key calls.
void Bind(GenKeyChan5* chan, Scene* db, int table, int row, int k, int i) {
  chan->Attach5(db, 2, table, row, PointsField(k), i);
}
}  // namespace

// Creates the range, points and corners fields but no control point: the curves get their two end
// points from ResetKurve. The enable bits are not written here either; ResetZazide sets them.
void ShotAccess::InitZazide(int table, int row) {
  Scene* db = Db();
  double zero = 0;
  db->NewList(DT_DBL, &zero, sizeof zero, table, row, ShotF::KurveRange);
  for (int k = 0; k < kCurves; ++k) {
    char corner = DefaultCorner(k);
    db->NewNodeTab(table, row, PointsField(k));
    db->NewList(DT_CHAR, &corner, 1, table, row, CornersField(k));
  }
}

void ShotAccess::ResetZazide(int table, int row) {
  Scene* db = Db();
  db->SetInt(0, table, row, ShotF::KurveEnables);
  const double range[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) db->Set(DT_DBL, &range[i], 8, table, row, ShotF::KurveRange, i);
  for (int k = 0; k < kCurves; ++k) ResetKurve(table, row, k);
}

// Replaces all control points by two end points, each with one key at frame 0. Curves 0 to 3
// become the diagonal (0,0) to (1,1); curve 4 becomes the level line (0,1) to (1,1).
void ShotAccess::ResetKurve(int table, int row, int k) {
  Scene* db = Db();
  int n = db->GetCount(table, row, PointsField(k));
  if (n) db->Delete(n, table, row, PointsField(k), 0);
  const double xy[2][2] = {{0, FirstY(k)}, {1, 1}};
  for (int i = 0; i < 2; ++i) {
    GenKey def{0, 0, 0, 0, 1};
    // The point's key list must exist before a channel is bound to it and the position is stored.
    db->NewList(DT_GENKEY, &def, kKeyLen, table, row, PointsField(k), i);
    GenKeyChan5 chan;
    Bind(&chan, db, table, row, k, i);
    chan.SetKey2(0, xy[i][0], xy[i][1]);
  }
  // Corners run parallel to the points by index, so they are cleared and refilled for the same two
  // indices.
  n = db->GetCount(table, row, CornersField(k));
  if (n) db->Delete(n, table, row, CornersField(k), 0);
  char corner = DefaultCorner(k);
  for (int i = 0; i < 2; ++i) db->Set(DT_CHAR, &corner, 1, table, row, CornersField(k), i);
}

void ShotAccess::SetShotKurveEnables(int shot, int bits) {
  Db()->SetInt(bits, A_SHOT, shot, ShotF::KurveEnables);
}

void ShotAccess::GetShotKurveRange(int shot, double range[4]) {
  for (int i = 0; i < 4; ++i) Db()->Get(DT_DBL, &range[i], 8, A_SHOT, shot, ShotF::KurveRange, i);
}

void ShotAccess::SetShotKurveRange(int shot, const double range[4]) {
  for (int i = 0; i < 4; ++i) Db()->Set(DT_DBL, &range[i], 8, A_SHOT, shot, ShotF::KurveRange, i);
}

// Tests the state ResetKurve leaves, cheapest check first. A point animated with a second key, or
// keyed anywhere but frame 0, is not default even if its position is. The exact comparison works
// because the defaults are 0 and 1, which a double holds exactly. Enables and range are not
// considered.
bool ShotAccess::IsKurveAtDefaults(int shot, int k) {
  if (Db()->GetCount(A_SHOT, shot, PointsField(k)) != 2) return false;
  const double xy[2][2] = {{0, FirstY(k)}, {1, 1}};
  for (int i = 0; i < 2; ++i) {
    GenKeyChan5 chan;
    Bind(&chan, Db(), A_SHOT, shot, k, i);
    if (chan.KeyCount() != 1 || chan.Keys()[0].frame != 0) return false;
    double v[2];
    chan.Eval2(0, v);
    if (v[0] != xy[i][0] || v[1] != xy[i][1]) return false;
  }
  uint8_t c0 = GetKurvePointCorner(shot, k, 0);
  // Both corners must equal the default: the first is compared with it, the second with the first.
  return c0 == static_cast<uint8_t>(DefaultCorner(k)) && GetKurvePointCorner(shot, k, 1) == c0;
}

// Opens a slot at i in both lists, as otherwise the later points would take their neighbours'
// corners. Only a placeholder key is stored; SetKurvePoint gives the point its position.
void ShotAccess::InsertKurvePoint(int shot, int k, int i) {
  Scene* db = Db();
  db->Insert(1, A_SHOT, shot, PointsField(k), i);
  GenKey def{0, 0, 0, -1, 1};
  db->NewList(DT_GENKEY, &def, kKeyLen, A_SHOT, shot, PointsField(k), i);
  db->Insert(1, A_SHOT, shot, CornersField(k), i);
}

void ShotAccess::DeleteKurvePoint(int shot, int k, int i) {
  Db()->Delete(1, A_SHOT, shot, PointsField(k), i);
  Db()->Delete(1, A_SHOT, shot, CornersField(k), i);
}

// Copies the points with their keys and the corners, but neither the enable bits nor the range,
// which the curves share.
void ShotAccess::CopyKurve(int shot, int from, int to) {
  if (from == to) return;
  Scene* db = Db();
  db->CopyNodes(1, db, A_SHOT, shot, PointsField(to), -1, A_SHOT, shot, PointsField(from), -1);
  db->CopyNodes(1, db, A_SHOT, shot, CornersField(to), -1, A_SHOT, shot, CornersField(from), -1);
}

int ShotAccess::KurvePointKeyCount(int shot, int k, int i) {
  return Db()->GetSafeCount(A_SHOT, shot, PointsField(k), i);
}

// Finds a key exactly on the frame; the callers here take a negative result as no key.
int ShotAccess::FindKurvePointKey(int shot, int k, int i, int frame) {
  GenKeyChan5 chan;
  Bind(&chan, Db(), A_SHOT, shot, k, i);
  return chan.FindKey(frame);
}

void ShotAccess::GetKurvePoint(int shot, int k, int i, int frame, double* x, double* y) {
  GenKeyChan5 chan;
  Bind(&chan, Db(), A_SHOT, shot, k, i);
  double v[2];
  chan.Eval2(frame, v);
  *x = v[0];
  *y = v[1];
}

void ShotAccess::SetKurvePoint(int shot, int k, int i, int frame, double x, double y) {
  GenKeyChan5 chan;
  Bind(&chan, Db(), A_SHOT, shot, k, i);
  chan.SetKey2(frame, x, y);
}

// True only if the key count changed, so the count is taken before the deletion.
bool ShotAccess::DeleteKurvePointKeys(int shot, int k, int i, int frame, int mode) {
  GenKeyChan5 chan;
  Bind(&chan, Db(), A_SHOT, shot, k, i);
  int before = chan.KeyCount();
  chan.DeleteKeys(frame, mode, 0);
  return chan.KeyCount() != before;
}

// Flattens the curve at one frame into x, y pairs: point i is at 2 * i and 2 * i + 1, the layout
// GetZazidEamples reads.
void ShotAccess::GetKurvePoints(int shot, int k, int frame, Tab<double>* points) {
  points->Clear();
  int n = Db()->GetSafeCount(A_SHOT, shot, PointsField(k));
  for (int i = 0; i < n; ++i) {
    double x = 0, y = 0;
    // A point without a key list still adds (0, 0), which keeps the later points in step with
    // their corner indices.
    if (Db()->GetSafeType(A_SHOT, shot, PointsField(k), i) == DT_LIS)
      GetKurvePoint(shot, k, i, frame, &x, &y);
    points->Add(x);
    points->Add(y);
  }
}

uint8_t ShotAccess::GetKurvePointCorner(int shot, int k, int i) {
  char c = 0;
  Db()->Get(DT_CHAR, &c, 1, A_SHOT, shot, CornersField(k), i);
  return static_cast<uint8_t>(c);
}

void ShotAccess::SetKurvePointCorner(uint8_t corner, int shot, int k, int i) {
  char c = static_cast<char>(corner);
  Db()->Set(DT_CHAR, &c, 1, A_SHOT, shot, CornersField(k), i);
}

int ShotAccess::GetKurvePointKeyType(int shot, int k, int i, int frame) {
  GenKeyChan5 chan;
  Bind(&chan, Db(), A_SHOT, shot, k, i);
  int key = chan.FindKey(frame);
  // The result is 0 when no key lies on the frame; FindKurvePointKey tells whether there is one.
  return key < 0 ? 0 : chan.GetKeyType(key);
}

void ShotAccess::SetKurvePointKeyType(int type, int shot, int k, int i, int frame) {
  GenKeyChan5 chan;
  Bind(&chan, Db(), A_SHOT, shot, k, i);
  int key = chan.FindKey(frame);
  if (key >= 0) chan.SetKeyType(key, type);
}

bool ShotAccess::IsKurveKeyedAt(int shot, int k, int frame) {
  // A negative k searches all five curves; otherwise only curve k, so k = 2 runs the loop once
  // with c = 2.
  for (int c = k < 0 ? 0 : k; c < (k < 0 ? kCurves : k + 1); ++c) {
    int n = Db()->GetSafeCount(A_SHOT, shot, PointsField(c));
    for (int i = 0; i < n; ++i)
      if (FindKurvePointKey(shot, c, i, frame) >= 0) return true;
  }
  return false;
}

// The points come from the caller but the corners from the database, so both must describe the
// same curve with the same indices.
void ShotAccess::GetZazidEamples(int shot, int k, const Tab<double>& points, Tab<double>* xs,
                                 Tab<double>* ys) {
  xs->Clear();
  ys->Clear();
  int n = points.Count() / 2;
  if (n == 0) return;
  // With two or more points, the two ends add one sample each and an inner point at most two: 2 +
  // 2 * (n - 2) = 2n - 2, so four points need room for six.
  xs->Reserve(2 * n - 2);
  ys->Reserve(2 * n - 2);
  for (int i = 0; i < n; ++i) {
    xs->Add(points[2 * i]);
    ys->Add(points[2 * i + 1]);
    // A doubled sample pins the spline: a corner. End points never double.
    bool inner = n >= 3 && i > 0 && i < n - 1;
    // With (0,0), (0.5,0.7), (1,1) and a corner in the middle, xs becomes 0, 0.5, 0.5, 1. The
    // default saturation curve has only end points, so its corners double nothing.
    if (inner && GetKurvePointCorner(shot, k, i) == 1) {
      xs->Add(points[2 * i]);
      ys->Add(points[2 * i + 1]);
    }
  }
}
