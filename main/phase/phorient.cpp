// The kinds that place or turn the incoming scene rigidly from stored
// trackers: slide their centroid onto a wanted point, turn the line between
// two of them to a heading on the ground plane (Z up, headings from +X
// towards +Y), or level the camera on one frame so that the plane through
// it and two trackers is horizontal.
#include <cmath>

#include "core/transform.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr const char* kNoTrackers = "(no trackers)";
constexpr const char* kPosRange = "-1.0e10 1.0e10 0.1";
constexpr const char* kFlashTip = "Flash the stored trackers in the scene so you can identify them";
constexpr const char* kSelectTip =
    "Select the stored trackers in the scene so you can identify them";

constexpr const char* kSlideGroup = "Slide Into Position Phase";
// In a row that holds a value, the second number is 256 plus the value's index in SlideParam: xpos
// has 256 for kWantX = 0, and the summary has 259 for kSlideSummary = 3. Buttons hold no value and
// carry -1. Renumbering the enum without the table, or the reverse, would make the panel and
// Compute use different slots.
const ParamDef kSlideDefs[] = {
    {15, 259, "", "", "", "", "", kSlideGroup},
    {10, -1, "store", "0", "Store trackers", "",
     "Store the currently-selected trackers to be slid into position", kSlideGroup},
    {10, -1, "flash", "1", "Flash trackers", "", kFlashTip, kSlideGroup},
    {10, -1, "select", "2", "Select trackers", "", kSelectTip, kSlideGroup},
    {5, 256, "xpos", kPosRange, "Wanted X", "0", "X coordinate where the trackers are placed",
     kSlideGroup},
    {5, 257, "ypos", kPosRange, "Wanted Y", "0", "Y coordinate where the trackers are placed",
     kSlideGroup},
    {5, 258, "zpos", kPosRange, "Wanted Z", "0", "Z coordinate where the trackers are placed",
     kSlideGroup},
};

constexpr const char* kHeadingGroup = "Set Heading of Trackers Phase";
// The slot number, not the row's place, ties a row to HeadingParam: flip stands above heading
// here, yet it is 257 (kFlip = 1) and heading is 256 (kHeading = 0).
const ParamDef kHeadingDefs[] = {
    {15, 258, "", "", "", "", "", kHeadingGroup},
    {10, -1, "store", "0", "Store trackers", "",
     "Store the currently-selected trackers whose heading is to be set", kHeadingGroup},
    {10, -1, "flash", "1", "Flash trackers", "", kFlashTip, kHeadingGroup},
    {10, -1, "select", "2", "Select trackers", "", kSelectTip, kHeadingGroup},
    {7, 257, "flip", "", "Reverse", "0",
     "Normally, go from first tracker to second. If checked, go from the second to the first.",
     kHeadingGroup},
    {6, 256, "heading", "-720 720 1.00", "Heading", "0",
     "Desired heading of the line between the trackers on the ground plane, in degrees where 0 is "
     "parallel to the "
     "X axis",
     kHeadingGroup},
};

constexpr const char* kHorizonGroup = "Set Horizon Phase";
// The second text of a button row is the number that OnParamButton receives. Numbers 0 to 2 are
// the store, flash and select buttons shared with the other kinds, so the extra "setf" button
// takes 3.
const ParamDef kHorizonDefs[] = {
    {15, 260, "", "", "", "", "", kHorizonGroup},
    {4, 256, "frame", "0 2000000000", "Frame", "0", "Frame number on which to set the horizon",
     kHorizonGroup},
    {10, -1, "setf", "3", "Set frame", "", "Set the frame to the current frame#", kHorizonGroup},
    {10, -1, "store", "0", "Store trackers", "",
     "Store the (two) currently-selected trackers to use to set the horizon", kHorizonGroup},
    {10, -1, "flash", "1", "Flash trackers", "", kFlashTip, kHorizonGroup},
    {10, -1, "select", "2", "Select trackers", "", kSelectTip, kHorizonGroup},
    {3, 259, "pointAt", "-10 10 0.01", "Dir. Adjust", "0.5",
     "Point at left tracker(0) or right tracker(1), or in between (0.5 etc)", kHorizonGroup},
    {6, 257, "rollAdj", "-85 85 0.01", "Roll Adjust", "0",
     "Adjustment angle applied to the camera roll", kHorizonGroup},
    {6, 258, "pitchAdj", "-85 85 0.01", "Pitch Adjust", "0",
     "Adjustment angle applied to the camera pitch", kHorizonGroup},
};

// The leading 0 stands where the pair rules below have 2: a centroid can be taken of one tracker
// or of many, so no fixed count is asked for.
const TrackerStoreRule kAnyTrackers{0, false, "", "Store the selected trackers",
                                    "Select the stored trackers"};
// The rule acts when the user presses a button; Compute still checks the count itself, since the
// list may be empty when nothing has been stored yet.
const TrackerStoreRule kHeadingPair{
    2, false, "There must be exactly two trackers selected on the active object, nothing stored ",
    "Store the selected trackers", "Select the stored trackers"};
const TrackerStoreRule kHorizonPair{
    2, false, "There must be exactly two trackers selected on the active camera, nothing stored.",
    "Store the selected trackers", "Select the stored trackers"};

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Times(const Vector& a, double k) { return Vector{a.x * k, a.y * k, a.z * k}; }
double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: X cross Y gives +Z. SetHorizonPhase::Compute relies on this sign to tell the left
// tracker from the right one.
Vector Cross(const Vector& a, const Vector& b) {
  return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(const Vector& a) { return std::sqrt(Dot(a, a)); }
// A vector of length 0 stays 0.
Vector Unit(const Vector& a) {
  // The test keeps a zero vector from being divided by 0, which would spread NaN through the later
  // products.
  const double n = Norm(a);
  return n > 0 ? Times(a, 1 / n) : a;
}

// Rows r0, r1, r2 and translation t.
Transform Rows(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& t) {
  // Points are treated as row vectors, so a point p goes to p.x * r0 + p.y * r1 + p.z * r2 + t.
  // The first nine numbers are the rows and m[9] to m[11] the translation, which is where Compute
  // below reads the camera position.
  return Transform{{r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z, t.x, t.y, t.z}};
}

// "Wanted Y" and "Wanted Z" follow the axis mode; the mode-0 table is the
// one registered.
const AxisPositionTables& SlideTables() {
  // Built once, on the first call, and shared by all slide phases. 7 is the number of rows in
  // kSlideDefs, and 5 and 6 are the positions of the ypos and zpos rows in it, counted from 0;
  // inserting a row above them shifts these numbers.
  static const AxisPositionTables tables(kSlideDefs, 7, 5, 6);
  return tables;
}

enum SlideParam { kWantX = 0, kWantY = 1, kWantZ = 2, kSlideSummary = 3 };

class SlidePosnPhase : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;
  int GetKind() override { return 40; }
  // The table handed out depends on the axis mode, but the row count is 7 in each case and must
  // follow kSlideDefs.
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = SlideTables().Get(axisMode);
    return 7;
  }
  void InitParams() override {
    StartInit();
    for (int i : {kWantX, kWantY, kWantZ}) SetParamDouble(i, 0);
    SetParamString(kSlideSummary, kNoTrackers);
  }
  void OnParamButton(int i) override { OnStoreButton(i, kAnyTrackers); }
  void WriteStoreSummary() override {
    Str text;
    text.Printf("%d trackers", TrackerListCount());
    SetParamString(kSlideSummary, text.Text());
  }
  // Takes the plain mean of the solved trackers' positions and moves their object by the
  // difference to the wanted point, without turning it. Stored trackers that are unset or unsolved
  // are passed over rather than making the phase fail.
  int Compute() override {
    constexpr const char* kNone = "No solved trackers to work from";
    if (TrackerListCount() == 0) return Fail(kNone);
    Vector sum{0, 0, 0};
    int count = 0, owner = -1;
    for (int i = 0, n = TrackerListCount(); i < n; ++i) {
      const int t = GetTrackerListItem(i);
      if (t < 0 || IsSolved(&t) != 1) continue;
      sum = Add(sum, GetSolvedPos3D(&t));
      // The first tracker that counts sets the owner and later ones must match it, because a
      // single move is applied to a single object. Skipped trackers never reach this test, so an
      // unsolved one from another object does no harm.
      if (count++ == 0) owner = Owner(t).row;
      if (Owner(t).row != owner) return Fail("Trackers must be on the same object");
    }
    // A list that is not empty can still hold nothing solved; without this second test the mean
    // would divide by 0.
    if (count == 0) return Fail(kNone);
    const Vector c = Times(sum, 1.0 / count);
    const Vector want{GetParamDouble(kWantX), GetParamDouble(kWantY), GetParamDouble(kWantZ)};
    // With solved trackers at (0, 0, 0) and (4, 2, 0) the centroid is (2, 1, 0); for a wanted
    // point of (0, 0, 5) the shift is (-2, -1, 5).
    MoveObject(ObjRef{owner}, Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Sub(want, c)), 1);
    return 1;
  }
};

enum HeadingParam { kHeading = 0, kFlip = 1, kHeadingSummary = 2 };

class SetTkHeadingPhase : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;
  int GetKind() override { return 41; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kHeadingDefs, out); }
  void InitParams() override {
    StartInit();
    SetParamDouble(kHeading, 0);
    SetParamInt(kFlip, 0);
    SetParamString(kHeadingSummary, kNoTrackers);
  }
  void OnParamButton(int i) override { OnStoreButton(i, kHeadingPair); }
  void WriteStoreSummary() override { UpdateSummary(); }
  // The summary names the pair in heading order, so ticking "Reverse" has to rewrite it just as
  // storing new trackers does.
  void OnParamChanged() override { UpdateSummary(); }
  int Compute() override;

 private:
  bool Flipped() { return ParamOr(kFlip, 0) != 0; }
  void UpdateSummary() {
    if (TrackerListCount() != 2) {
      SetParamString(kHeadingSummary, kNoTrackers);
      return;
    }
    Str text;
    PairSummary(Flipped(), &text);
    SetParamString(kHeadingSummary, text.Text());
  }
};

// Measures the present heading of the line from a to b on the ground plane and turns the object
// about a vertical axis by what is missing. Heights are left alone, so a sloping line keeps its
// slope.
int SetTkHeadingPhase::Compute() {
  if (TrackerListCount() != 2) return Fail("Need exactly two trackers to work from");
  // Reversing swaps the ends, which changes the measured heading by half a turn and so makes the
  // result face the other way.
  int a = GetTrackerListItem(Flipped() ? 1 : 0), b = GetTrackerListItem(Flipped() ? 0 : 1);
  // The a == b test catches one tracker stored twice, which gives no line. The sign tests come
  // first so that IsSolved is not asked about a negative index.
  if (a < 0 || b < 0 || a == b || IsSolved(&a) != 1 || IsSolved(&b) != 1)
    return Fail("Need exactly two solved trackers to work from");
  const ObjRef w = Owner(a);
  if (Owner(b).row != w.row) return Fail("Trackers must be on the same camera/object");
  if (GetGotFar(&a) || GetGotFar(&b))
    return Fail("Both must be solved as regular, not Far, trackers.");
  const Vector pa = GetSolvedPos3D(&a), pb = GetSolvedPos3D(&b);
  // Only x and y are compared: two trackers exactly above one another differ in z but still have
  // no heading on the ground plane.
  if (pa.x == pb.x && pa.y == pb.y) return Fail("Trackers are at the same location");
  // The heading is used in radians here, like the result of atan2. For a at (0, 0) and b at (0, 2)
  // the line stands at 90 degrees, so a wanted heading of 0 gives theta = -90 degrees.
  const double theta = GetParamDouble(kHeading) - std::atan2(pb.y - pa.y, pb.x - pa.x);
  const double c = std::cos(theta), s = std::sin(theta);
  // Turned about the vertical line through the midpoint.
  const Vector m{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, 0};
  // This is where the rotation alone would carry the midpoint; adding m - turned brings it back.
  // In the example above m = (0, 1) goes to (1, 0), the shift is (-1, 1), and the trackers end at
  // (-1, 1) and (1, 1), with the midpoint still at (0, 1).
  const Vector turned{m.x * c - m.y * s, m.x * s + m.y * c, 0};
  MoveObject(w, Rows({c, s, 0}, {-s, c, 0}, {0, 0, 1}, Sub(m, turned)), 1);
  return 1;
}

enum HorizonParam {
  kHorizonFrame = 0,
  kRollAdj = 1,
  kPitchAdj = 2,
  kPointAt = 3,
  kHorizonSummary = 4
};
// Compared with the length of the cross product of two unit vectors, which is the sine of the
// angle between the sight lines, so it does not depend on how far away the trackers are.
constexpr double kInLine = 1e-9;

class SetHorizonPhase : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;
  int GetKind() override { return 42; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kHorizonDefs, out); }
  void InitParams() override {
    StartInit();
    // A new phase starts on the frame the user is looking at; the number is then stored and does
    // not follow later changes of the current frame.
    SetParamInt(kHorizonFrame, Qi()->currentFrame);
    SetParamDouble(kRollAdj, 0);
    SetParamDouble(kPitchAdj, 0);
    SetParamDouble(kPointAt, 0.5);
    SetParamString(kHorizonSummary, kNoTrackers);
  }
  void OnParamButton(int i) override {
    if (i == 3)
      SetFrameFromCurrent(kHorizonFrame);
    else
      OnStoreButton(i, kHorizonPair);
  }
  void WriteStoreSummary() override {
    if (TrackerListCount() != 2) {
      SetParamString(kHorizonSummary, kNoTrackers);
      return;
    }
    Str text;
    // There is no reverse option here, since Compute finds left and right by itself; the pair is
    // listed in stored order.
    PairSummary(false, &text);
    SetParamString(kHorizonSummary, text.Text());
  }
  int Compute() override;
};

// A tracker at the camera, or both on one sight line, give no plane: a
// failure rather than a turn by NaN passed on as success.
int SetHorizonPhase::Compute() {
  if (TrackerListCount() != 2) return Fail("Need exactly two trackers work from");
  int a = GetTrackerListItem(0), b = GetTrackerListItem(1);
  if (a < 0 || b < 0 || a == b || IsSolved(&a) != 1 || IsSolved(&b) != 1)
    return Fail("Need exactly two solved trackers work from");
  const ObjRef c = Owner(a);
  // The second test demands an owner that is its own host, which is what marks a camera here;
  // trackers on a moving object are refused.
  if (Owner(b).row != c.row || scene->GetInt(A_OBJ, c.row, ObjF::Host) != c.row)
    return Fail("Trackers must be on the same *camera*");
  const int f = GetParamInt(kHorizonFrame);
  Vector pa{0, 0, 0}, pb{0, 0, 0};
  GetTrackerWorldPos3D(&a, f, &pa);
  GetTrackerWorldPos3D(&b, f, &pb);
  if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z)
    return Fail("Trackers are at the same location");
  const Transform pose = GetPose(&c, f);
  // Only the camera's position is taken from its pose. The orientation is rebuilt below from the
  // sight lines, so the solved one has no effect on the result.
  const Vector o{pose.m[9], pose.m[10], pose.m[11]};
  const Vector ah = Unit(Sub(pa, o)), bh = Unit(Sub(pb, o));
  const Vector across = Cross(bh, ah);
  if (Norm(across) < kInLine) return Fail("Trackers are in line with the camera");
  Vector n = Unit(across), u = ah, v = bh;
  // The normal must point up, or the scene would be levelled upside down. Turning it over also
  // swaps the trackers, so u is the left one and v the right one whichever was stored first. If
  // the plane is exactly vertical (n.z is 0), the stored order decides.
  if (n.z < 0) n = Times(n, -1), u = bh, v = ah;
  const Vector w = Cross(u, n);
  // The angle from the left sight line to the right one, scaled by the adjustment: for trackers 40
  // degrees apart, 0 aims at the left one, 0.5 aims 20 degrees to its right and 1 aims at the
  // right one. Values outside 0 to 1 aim past them.
  const double phi = std::atan2(Dot(v, w), Dot(ah, bh)) * GetParamDouble(kPointAt);
  const Vector d = Add(Times(u, std::cos(phi)), Times(w, std::sin(phi)));
  const Vector e = Sub(Times(w, std::cos(phi)), Times(u, std::sin(phi)));
  // The view frame in the order right, up, backward, with d as the viewing direction; the minus
  // sign keeps the frame right-handed.
  const Transform r = Rows(e, n, Times(d, -1), o);
  const double p = GetParamDouble(kPitchAdj), q = GetParamDouble(kRollAdj);
  // Pitch turns about the frame's own right axis and roll about its viewing axis, so both are
  // multiplied in ahead of r. With either one nonzero, it is the adjusted frame that gets levelled
  // and the tracker plane ends up tilted.
  const Transform rx =
      Rows({1, 0, 0}, {0, std::cos(p), std::sin(p)}, {0, -std::sin(p), std::cos(p)}, {0, 0, 0});
  const Transform rz =
      Rows({std::cos(q), std::sin(q), 0}, {-std::sin(q), std::cos(q), 0}, {0, 0, 1}, {0, 0, 0});
  Transform rxr, r2, r2Inv, t;
  XformMul(&rxr, &rx, &r);
  XformMul(&r2, &rz, &rxr);
  XformInvert(&r2Inv, &r2);
  // The target is a level camera at the same point, looking along +Y with +Z up. Going into r2 and
  // out through level therefore keeps the camera in place. For a camera at the origin with sight
  // lines along (-1, 1, 0) and (1, 1, 0), a "Dir. Adjust" of 0.5 and no other adjustments, r2
  // already equals level and t changes nothing.
  const Transform level = Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, o);
  XformMul(&t, &r2Inv, &level);
  MoveObject(c, t, 1);
  return 1;
}

}  // namespace

Phase* MakeSlidePosnPhase(QilScene* scene, int row) { return new SlidePosnPhase(scene, row); }
Phase* MakeSetTkHeadingPhase(QilScene* scene, int row) { return new SetTkHeadingPhase(scene, row); }
Phase* MakeSetHorizonPhase(QilScene* scene, int row) { return new SetHorizonPhase(scene, row); }

// The row counts are written by hand and must be changed together with the tables. For the slide
// kind the 7 also stands in SlideTables and GetParamTable.
void OrientKindTables(KindTablePush push) {
  push(KindTable{"slideposn_phase", SlideTables().Get(0), 7});
  push(KindTable{"setheading", kHeadingDefs, 6});
  push(KindTable{"sethorizon", kHorizonDefs, 9});
}
