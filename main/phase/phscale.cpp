// The kinds that give a solved scene its size from one known measurement:
// a camera's or object's travel between two frames, a camera's height above
// the ground plane (XY, Z up), the distance from a camera to a stored
// tracker, or between two stored trackers. Each scales the incoming scene
// about the world origin by wanted / measured.
#include <cmath>

#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr const char* kFrameRange = "0 2000000000";
constexpr const char* kDistRange = "0 1.0e10 0.1";
constexpr const char* kDoCamTip =
    "If a moving object, scale the whole camera+objects based on this object?";

// An id of 256 or more is the parameter number plus 256, so 256 to 259 here are kStart to
// kTravelDoCam. Button rows have id -1 and give, in their fourth field, the number that
// OnParamButton receives. Renumbering a row means changing the enum or the handler with it.
const ParamDef kTravelDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Look at this object",
     "Camera Travel Phase"},
    {10, -1, "setf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame",
     "Camera Travel Phase"},
    {4, 256, "start", kFrameRange, "Start Frame", "0",
     "Starting frame in the stationary or linear-motion period", "Camera Travel Phase"},
    {4, 257, "stop", kFrameRange, "End Frame", "0",
     "Ending frame in the stationary or linear-motion period", "Camera Travel Phase"},
    {10, -1, "setf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame",
     "Camera Travel Phase"},
    {5, 258, "dist", kDistRange, "Distance", "0", "Camera/object travel distance",
     "Camera Travel Phase"},
    {7, 259, "doCam", "", "Do CAMERA?", "0", kDoCamTip, "Camera Travel Phase"},
};

// Unlike the distances in the other tables, the height may be negative. Compute accepts that when
// the camera is also below the plane on the measured frame.
const ParamDef kHeightDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Look at this camera",
     "Camera Height Phase"},
    {4, 256, "frame", kFrameRange, "Frame", "0", "Frame number on which to measure the height",
     "Camera Height Phase"},
    {10, -1, "setf", "0", "Set frame", "", "Measure on the current frame#", "Camera Height Phase"},
    {5, 257, "height", "-1.0e10 1.0e10 0.1", "Height", "0",
     "Height the camera is to be set to on the specified frame", "Camera Height Phase"},
};

constexpr const char* kCamTkGroup = "Distance to Tracker Phase";
// Buttons 0, 1 and 2 go to the shared store handler, so the frame button has the number 3. The row
// with id 258 has no label or tip; its text is what WriteStoreSummary puts there.
const ParamDef kCamTkDefs[] = {
    {4, 256, "frame", kFrameRange, "Frame", "0", "Frame number on which to measure the distance",
     kCamTkGroup},
    {10, -1, "setf", "3", "Set frame", "", "Measure on the current frame#", kCamTkGroup},
    {5, 257, "dist", kDistRange, "Distance", "0",
     "Desired distance from the camera to the tracker on the given frame", kCamTkGroup},
    {15, 258, "", "", "", "", "", kCamTkGroup},
    {10, -1, "store", "0", "Store tracker", "",
     "Store the currently-selected tracker in the scene as the ones to measure during operation",
     kCamTkGroup},
    {10, -1, "flash", "1", "Flash tracker", "",
     "Flash the stored tracker in the scene so you can identify it", kCamTkGroup},
    {10, -1, "select", "2", "Reselect tracker", "",
     "Select the stored tracker in the scene so you can identify it", kCamTkGroup},
    {7, 259, "doCam", "", "Do CAMERA?", "0", kDoCamTip, kCamTkGroup},
};

constexpr const char* kTk2TkGroup = "Tracker/Tracker Distance Phase";
const ParamDef kTk2TkDefs[] = {
    {5, 256, "dist", kDistRange, "Distance", "0", "Desired distance between the trackers",
     kTk2TkGroup},
    {15, 257, "", "", "", "", "", kTk2TkGroup},
    {10, -1, "store", "0", "Store trackers", "",
     "Store the two currently-selected trackers in the scene as the ones to measure during "
     "operation",
     kTk2TkGroup},
    {10, -1, "flash", "1", "Flash tracker", "",
     "Flash the stored trackers in the scene so you can identify them", kTk2TkGroup},
    {10, -1, "select", "2", "Reselect tracker", "",
     "Select the stored trackers in the scene so you can identify them", kTk2TkGroup},
    {7, 258, "doCam", "", "Do CAMERA?", "0", kDoCamTip, kTk2TkGroup},
    {7, 259, "genCns", "", "Constraint?", "0",
     "Generate a corresponding distance constraint for this?", kTk2TkGroup},
};

// The leading count has to agree with what Compute asks of StoredExactly: 1 for the camera
// distance, 2 for the tracker pair. If they differed, a store that the button accepts would make
// Compute fail.
const TrackerStoreRule kOneTracker{
    1, false, "There must be exactly one tracker selected on the active object, nothing stored.",
    "Store the selected tracker", "Reselect the stored tracker"};
const TrackerStoreRule kTwoTrackers{
    2, true,
    "There must be exactly two different trackers selected on the active object, nothing stored.",
    "Store the selected trackers", "Reselect the stored trackers"};

constexpr const char* kNoTrackerSet = "(no tracker set)";

double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// The scale kinds' one call: the object, or its root camera with "Do
// CAMERA?", scaled about the origin.
class ScaleKind : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;

 protected:
  // The matrix holds nine rotation terms and then the offset. With no rotation and a zero offset,
  // s is the whole change, so the world origin stays put and lengths within what is moved are
  // multiplied by s. Callers must rule out a zero measurement before dividing, since s is not
  // checked here. The result 1 is passed on as Compute's success.
  int Scale(const ObjRef& o, bool wholeCamera, double s) {
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    MoveObject(wholeCamera ? RootCamera(o) : o, identity, s);
    return 1;
  }
};

enum TravelParam { kStart = 0, kStop = 1, kTravel = 2, kTravelDoCam = 3 };

class CamTravelPhase : public ScaleKind {
 public:
  using ScaleKind::ScaleKind;
  int GetKind() override { return 37; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kTravelDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    const int shot = ActiveShot();
    // The frames default to the ends of the active shot. A negative shot means there is none, and
    // both frames become 0, so Compute reports no travel until the user picks two different
    // frames.
    SetParamInt(kStart, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0);
    SetParamInt(kStop, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0);
    SetParamDouble(kTravel, 10.0);
    SetParamInt(kTravelDoCam, 0);
  }
  void OnParamButton(int i) override {
    // The button numbers happen to equal kStart and kStop, but they are mapped explicitly because
    // they come from the table's button rows and not from the parameter ids.
    if (i == 0 || i == 1) SetFrameFromCurrent(i == 0 ? kStart : kStop);
  }
  // Without travel there is no finite scale: a failure, not an infinite
  // scale passed on as success.
  int Compute() override {
    const ObjRef o = GetTargetObject();
    if (!o.Ok()) return Fail("No camera/object to scale");
    // Travel is the straight line between the positions on the two frames, not the length of the
    // path between them. A camera that circles back to its starting point therefore measures 0 and
    // is refused.
    const Vector p0 = PathPosition(o, GetParamInt(kStart)),
                 p1 = PathPosition(o, GetParamInt(kStop));
    const double travel = Length(p0.x - p1.x, p0.y - p1.y, p0.z - p1.z);
    if (travel == 0) return Fail("Camera/object does not move between the frames");
    // If the object moves 4 units between the frames and 10 are wanted, the scale is 10 / 4 = 2.5.
    return Scale(o, GetParamInt(kTravelDoCam) != 0, GetParamDouble(kTravel) / travel);
  }
};

enum HeightParam { kHeightFrame = 0, kHeight = 1 };

// Uses the Z coordinate on one frame as the measurement. As the ground plane passes through the
// origin, scaling about the origin multiplies the camera's height by the same factor as everything
// else that is moved.
class CamHeightPhase : public ScaleKind {
 public:
  using ScaleKind::ScaleKind;
  int GetKind() override { return 38; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kHeightDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kHeightFrame, Qi()->currentFrame);
    SetParamDouble(kHeight, 10.0);
  }
  void OnParamButton(int i) override {
    if (i == 0) SetFrameFromCurrent(kHeightFrame);
  }
  int Compute() override {
    const ObjRef o = GetTargetObject();
    if (!o.Ok()) return Fail("No camera to scale");
    const double z = PathPosition(o, GetParamInt(kHeightFrame)).z;
    // A point at Z 0 stays at Z 0 under any scale about the origin, so no factor can give it a
    // height. The test also keeps the division below from being by zero.
    if (z == 0) return Fail("Camera is on the ground plane, shift instead");
    // The sign matters as well as the size. A height of -5 wanted from a camera at -2 gives 2.5
    // and is accepted, while 5 wanted from -2 gives -2.5, which would turn the scene through the
    // origin, and is refused.
    const double s = GetParamDouble(kHeight) / z;
    if (s < 0) return Fail("Camera and height have opposing signs!");
    // This kind has no "Do CAMERA?" parameter, so the chosen target itself is what gets scaled.
    return Scale(o, false, s);
  }
};

enum CamTkParam { kCamTkFrame = 0, kCamTkDist = 1, kCamTkSummary = 2, kCamTkDoCam = 3 };

class CamTkDisPhase : public ScaleKind {
 public:
  using ScaleKind::ScaleKind;
  int GetKind() override { return 39; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kCamTkDefs, out); }
  void InitParams() override {
    StartInit();
    SetParamInt(kCamTkFrame, Qi()->currentFrame);
    SetParamDouble(kCamTkDist, 10.0);
    SetParamString(kCamTkSummary, kNoTrackerSet);
    SetParamInt(kCamTkDoCam, 0);
  }
  void OnParamButton(int i) override {
    if (i == 3)
      SetFrameFromCurrent(kCamTkFrame);
    else
      OnStoreButton(i, kOneTracker);
  }
  // Refreshes the text shown in the parameter list from the stored tracker's name. It is display
  // only: Compute takes the tracker from the store and does not read this string.
  void WriteStoreSummary() override {
    Str name;
    StoredName(0, &name);
    SetParamString(kCamTkSummary, name.Text());
  }
  int Compute() override {
    int k = -1;
    if (!StoredExactly(1, &k)) return Fail("Not exactly one tracker to measure to");
    // The tracker's owner may be a moving object, but the distance is measured from the root
    // camera. The owner is kept as well, because it is what gets scaled when "Do CAMERA?" is off.
    const ObjRef w = Owner(k), c = RootCamera(w);
    const int f = GetParamInt(kCamTkFrame);
    // Camera and tracker are both taken at frame f. Either may move, so positions from different
    // frames would give a distance that holds on no frame.
    const Vector pc = PathPosition(c, f);
    Vector pk{0, 0, 0};
    GetTrackerWorldPos3D(&k, f, &pk);
    const double d = Length(pc.x - pk.x, pc.y - pk.y, pc.z - pk.z);
    if (d == 0) return Fail("Tracker is AT the camera");
    // With the tracker 4 units from the camera and 10 wanted, the factor is 2.5.
    return Scale(w, GetParamInt(kCamTkDoCam) != 0, GetParamDouble(kCamTkDist) / d);
  }
};

enum Tk2TkParam { kPairDist = 0, kPairSummary = 1, kPairDoCam = 2, kGenCns = 3 };

// Besides scaling, this kind can answer queries about the two stored trackers, so that they appear
// linked by a distance constraint. It does so by overriding the getters and passing other
// trackers' queries to the input; nothing is written to the trackers.
class Tk2TkDisPhase : public ScaleKind {
 public:
  using ScaleKind::ScaleKind;
  int GetKind() override { return 44; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kTk2TkDefs, out); }
  void InitParams() override {
    StartInit();
    SetParamDouble(kPairDist, 10.0);
    SetParamString(kPairSummary, kNoTrackerSet);
    SetParamInt(kPairDoCam, 0);
    SetParamInt(kGenCns, 0);
  }
  // Rows from before the constraint option make none.
  int UpgradeParams() override {
    // The constraint flag is parameter 3, so it exists once there are four. The result is 1 when
    // the flag was added and 0 when there was nothing to do.
    if (ParamCount() >= 4) return 0;
    SetParamInt(kGenCns, 0);
    return 1;
  }
  void OnParamButton(int i) override { OnStoreButton(i, kTwoTrackers); }
  void WriteStoreSummary() override {
    Str a, b, text;
    StoredName(0, &a);
    StoredName(1, &b);
    text.Printf("%s/%s", a.Text(), b.Text());
    SetParamString(kPairSummary, text.Text());
  }
  int Compute() override;
  // With the constraint on, the first tracker carries the wanted distance
  // to the second, its opposite.
  double GetTrackerDist(const int* trk) override {
    int ab[2];
    if (Constrains(ab) && *trk == ab[0]) return GetParamDouble(kPairDist);
    return input->GetTrackerDist(trk);
  }
  int GetOpposite(const int* trk) override {
    // The input's own links win over the generated one. Take a stored pair 12 and 30: if neither
    // has an opposite, 12 answers 30 and 30 keeps its negative value. If 12 is already linked to
    // 7, it keeps 7, and 30 answers 12 instead, provided 30 has no opposite of its own.
    const int e = input->GetOpposite(trk);
    int ab[2];
    if (!Constrains(ab)) return e;
    if (*trk == ab[0] && (e < 0 || e == ab[1])) return ab[1];
    if (*trk == ab[1] && e < 0) {
      const int oa = input->GetOpposite(&ab[0]);
      if (oa >= 0 && oa < scene->GetCount(A_TRACKER) && oa != ab[1]) return ab[0];
    }
    return e;
  }

 private:
  // ab may be read only after this returns true: with the option off, the && stops before
  // StoredExactly and leaves the caller's array unset.
  bool Constrains(int* ab) { return ParamOr(kGenCns, 0) != 0 && StoredExactly(2, ab); }
};

int Tk2TkDisPhase::Compute() {
  int ab[2];
  if (!StoredExactly(2, ab)) return Fail("Not exactly two trackers to measure between");
  // These checks come before the positions are read, because an unsolved or Far tracker has no
  // usable 3D point to measure from.
  if (IsSolved(&ab[0]) != 1 || IsSolved(&ab[1]) != 1) return Fail("The trackers are not solved");
  if (GetGotFar(&ab[0]) || GetGotFar(&ab[1])) return Fail("One or both trackers are Far");
  const ObjRef w = Owner(ab[0]);
  // One scale is applied to one owner, so both trackers must belong to it. Trackers on different
  // objects have no single distance that this scale could set.
  if (Owner(ab[1]).row != w.row) return Fail("Trackers are on different objects");
  const Vector a = GetSolvedPos3D(&ab[0]), b = GetSolvedPos3D(&ab[1]);
  // For trackers at (0, 0, 0) and (3, 4, 0), d is 5; a wanted distance of 10 then gives a scale of
  // 2.
  const double d = Length(a.x - b.x, a.y - b.y, a.z - b.z);
  if (d == 0) return Fail("Trackers are at the same location");
  return Scale(w, GetParamInt(kPairDoCam) != 0, GetParamDouble(kPairDist) / d);
}

}  // namespace

Phase* MakeCamTravelPhase(QilScene* scene, int row) { return new CamTravelPhase(scene, row); }
Phase* MakeCamHeightPhase(QilScene* scene, int row) { return new CamHeightPhase(scene, row); }
Phase* MakeCamTkDisPhase(QilScene* scene, int row) { return new CamTkDisPhase(scene, row); }
Phase* MakeTk2TkDisPhase(QilScene* scene, int row) { return new Tk2TkDisPhase(scene, row); }

// The row counts are written by hand and must follow the arrays: a row added to a table without
// raising its count here would be left out of what is pushed.
void ScaleKindTables(KindTablePush push) {
  push(KindTable{"camtravel_phase", kTravelDefs, 7});
  push(KindTable{"camheight_phase", kHeightDefs, 4});
  push(KindTable{"camtrkdist", kCamTkDefs, 8});
  push(KindTable{"trk2trkdist", kTk2TkDefs, 7});
}
