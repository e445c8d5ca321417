// The DuzeRuzur kind (51): one render of a source camera's images through
// the solved scene into a viewing camera's view, its settings held as the
// phase's parameters. It changes nothing of the scene it passes on.
#include "phase/phduzeruzur.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "mesh/data/meshsel.h"
#include "phase/duzeruzurrun.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "solver/solverlog.h"
#include "ui/filedlg.h"
#include "ui/viewrefresh.h"

// A hook that stays null until something assigns it. Button 0 tests it before calling, so the
// phase also works with no panel attached.
void (*OpenDuzeRuzurPanel)(QilI* scene) = nullptr;

namespace {

// Each value is a parameter's slot, and the definition tables refer to it as 256 plus the slot:
// kFileName is 0 and 256, kPullIn is 23 and 279, kHonorIllum is 26 and 282. Inserting or
// reordering entries would break that match and shift the meaning of stored parameters.
// UpgradeParams also relies on kHonorIllum being the last real slot.
enum DzParam {
  kFileName = 0, kLimitOut, kViewStart, kViewStop, kOutType, kCompression, kTexWidth, kTexHeight, kClipMap,
  kSourceCam, kTimeMode, kLimitSource, kSourceStart, kSourceStop, kDistance, kFrameControl, kHonorSource,
  kHonorView, kHonorGarbage, kRemoveMeshes, kIgnoreMeshes, kInterp, kEdgeAA, kPullIn, kPushOut, kPlayWhenDone,
  kHonorIllum, kParamCount
};

constexpr const char* kGroup = "DuzeRuzur";
// The tips and choices below are each used by two of the three tables, so one constant keeps the
// wording the same in both places.
constexpr const char* kObjTip =
    "New images are match this viewing camera (or any of its objects to select some different splines).";
constexpr const char* kSrcTip =
    "Images are retrieved from this source camera (or any of its objects to select some different splines).";
constexpr const char* kFileTip =
    "Set the output folder and file name. For sequences, the filename should be the first file name to be written, "
    "including any leading zeros in the frame number. ";
constexpr const char* kLimitOutTip =
    "If NOT checked, generate new images for entire shot. If checked, generate for the frame range listed next.";
constexpr const char* kPullInTip = "Blend the matte in over this many pixels from the edge. Fractions of a pixel are ok!";
constexpr const char* kPushOutTip =
    "Extend the matte this (small) number of pixels outwards, replicating the color at the edge. Fractions of a pixel "
    "are ok!";
// The number before each equals sign is the value stored in kTimeMode, so entries may be reworded
// or reordered but not renumbered. InitParams stores -1, "Same".
constexpr const char* kTimeChoice =
    "-1=Same|0=1:1|1=Scaled|2=Absolute|3=Relative|4=Distance|5=Same direction|6=Disjoint leading|7=Disjoint following";
constexpr const char* kTimeTip = "Selects the algorithm used to pick a source frame for any given view frame";
constexpr const char* kLimitSrcTip =
    "If set, images can be retrieved from the entire source shot. If not, images can only be retrieved from the "
    "following frame range.";
constexpr const char* kHonorSrcTip =
    "If set, pixels are pulled only from within the source shot's splines, excluding areas in garbage splines.";
constexpr const char* kHonorViewTip =
    "If set, output pixels are generated only within the viewing shot's splines, excluding areas in garbage splines.";
constexpr const char* kHonorGarbageTip =
    "If set, garbage splines in source and viewing shots cause pixels not to be generated, or taken. If off, garbage "
    "splines are ignored.";
constexpr const char* kIgnoreTip = "The listed meshes are ignored, as if they are hidden";
constexpr const char* kIllumTip =
    "If set, and there is a single light with an 'illumination' track, it is used to compensate the exposure of the "
    "transferred pixels. If the source and destination shots are different, each can have a single illuminated light.";
constexpr const char* kPlayTip = "If set, produced movie files are automatically played when they are complete.";
constexpr const char* kRunTip =
    "Run the DuzeRuzur operation now directly. (Equivalent to using Run Now on this phase's right-click menu in the "
    "phase view.)";
constexpr const char* kTypeTip = "Selects what type of output image is desired.";

// The table handed out for the phase itself. The second column ties a row to its parameter, so row
// order is free and need not follow DzParam. Rows with -1 there are buttons that hold no value;
// their fourth column is the number OnParamButton receives, so "8" on "runnow" reaches case 8.
// FindParamDef searches this table first, which makes its names and defaults win over repeats in
// the other two: field 260 is found as "outmode", not "outtype".
const ParamDef kPhaseDefs[] = {
    {10, -1, "openpan", "0", "Details", "",
     "Open the detailed control panel, which has MORE controls and easier ways to set them up.", kGroup},
    {13, PhzF::Target, "viewcam", "both", "View cam(obj)", "0", kObjTip, kGroup},
    {12, 260, "outmode", "0=w/Alpha|1=w/Background|3=UVmap|2=Texture", "Type", "0", kTypeTip, kGroup},
    {16, 256, "fnm", "", "Output to:  ", "",
     "The movie file name or first sequence file name. For sequences, the filename should be the first file name to "
     "be written, including any leading zeros in the frame number. ",
     kGroup},
    {10, -1, "setfnm", "7", "Set output file", "", kFileTip, kGroup},
    {7, 257, "limitout", "", "Limited output frames?", "0", kLimitOutTip, kGroup},
    {3, 279, "pullin", "0 200 0.1", "Pull in", "0", kPullInTip, kGroup},
    {3, 280, "pushout", "0 10 0.1", "Push out", "0", kPushOutTip, kGroup},
    {13, 265, "srccam", "both", "Source cam(obj)", "0", kSrcTip, kGroup},
    {12, 266, "timemode", kTimeChoice, "Source mode", "-1", kTimeTip, kGroup},
    {7, 267, "limitsrc", "", "Limited source frames?", "0", kLimitSrcTip, kGroup},
    {7, 272, "honorsrc", "", "Use Source Splines", "0", kHonorSrcTip, kGroup},
    {7, 273, "honorview", "", "Use Viewing Splines", "0", kHonorViewTip, kGroup},
    {7, 274, "honorgarbage", "", "Use Garbage Splines", "0", kHonorGarbageTip, kGroup},
    {1, 275, "remmesh", "", "Remove", "",
     "The outlines of the comma-separated meshes listed here are used as viewing splines, ie replacements will only be "
     "done within these meshes. Use to replace simple objects within 3D solves.",
     kGroup},
    {1, 276, "ignmesh", "", "Ignore", "", kIgnoreTip, kGroup},
    {7, 282, "honorillum", "", "Compensate Illumination", "0", kIllumTip, kGroup},
    {7, 281, "playWhenDone", "", "Play when done", "1", kPlayTip, kGroup},
    {10, -1, "runnow", "8", "Run Now!", "", kRunTip, kGroup},
};

// The viewing and output half of the detailed controls. It repeats some fields of kPhaseDefs and
// adds others found only here, such as the frame range 258 and 259 and the texture size 262 and
// 263. The button numbers share one numbering with the other tables, so "7" means the output file
// chooser here as well.
const ParamDef kViewDefs[] = {
    {13, PhzF::Target, "viewcam", "both", "View cam(obj)", "", kObjTip, kGroup},
    {16, 256, "fnm", "", "Output to:  ", "", "The movie file name or first sequence file name.", kGroup},
    {10, -1, "setfnm", "7", "Set output file", "", kFileTip, kGroup},
    {10, -1, "compress", "10", "Set compression", "", "Set the compression options for the selected file type", kGroup},
    {12, 260, "outtype", "0=With alpha|1=Over background|3=UVmap distortion map|2=Texture map", "Output type", "0",
     kTypeTip, kGroup},
    {7, 257, "limitout", "", "Limited output frames?", "", kLimitOutTip, kGroup},
    {10, -1, "setf0", "1", "Set Start frame", "",
     "Store the current frame# as the viewing starting frame. Right-click to go to this frame.", kGroup},
    {4, 258, "vstart", "0 2000000000", "Start Frame", "0",
     "Starting frame in the viewing shot, only used if Entire shot checkbox is turned OFF.", kGroup},
    {4, 259, "vstop", "0 2000000000", "End Frame", "0",
     "Ending frame in the viewing shot, only used if Entire shot checkbox is turned OFF.", kGroup},
    {10, -1, "setf1", "2", "Set End frame", "",
     "Store the current frame# as the viewing ending frame. Right-click to go to this frame.", kGroup},
    {3, 279, "pullin", "0 200 0.1", "Pull in", "", kPullInTip, kGroup},
    {3, 280, "pushout", "0 10 0.1", "Push out", "", kPushOutTip, kGroup},
    {2, 262, "texwid", "64 65536", "Texture width", "2048", "Texture width (only) for UVMap texture map generation mode.",
     kGroup},
    {2, 263, "texhei", "64 65536", "Texture height", "2048", "Texture height (only) for UVMap texture generation mode.",
     kGroup},
    {7, 264, "clipmap", "", "Clip UVmaps?", "1",
     "If set, UVMap outputs will be clipped to stay in the source image. If not set (requires a floating-point image "
     "type), UVMaps are allowed to retrieve pixels from off the source image.",
     kGroup},
    {12, 277, "interp", "0=Bilinear|1=Lanczos-2|2=Lanczos-3|3=Mitchell-2", "Interpolation filter", "1",
     "Interpolation method when sampling the source image.", kGroup},
    {12, 278, "edgeaa", "0=None|1=Low|2=Mid|3=High", "Edge Antialiasing", "1",
     "This antialiasing setting mainly affects the quality and number of levels of the alpha channel at the edge of "
     "the mesh(es).",
     kGroup},
    {10, -1, "lockpan", "9", "Lock/unlock to this phase", "",
     "Lock *this* panel to the currently-selected phase, so you can open multiple panels to different phases "
     "simultaneously. Or, unlock it if it is already locked.",
     kGroup},
    {10, -1, "duplicate", "11", "Duplicate phase", "",
     "Duplicate this phase to create a new DuzeRuzur, then edit the NEW phase (even if the panel is locked. Don't "
     "forget to update the output file.",
     kGroup},
    {10, -1, "previous", "12", "Previous phase", "", "Go back to the previous DuzeRuzur phase", kGroup},
};

// The source half of the detailed controls. Many rows repeat a kPhaseDefs field with an empty
// default; FindParamDef returns the kPhaseDefs row for those. Fields 268 to 271 appear only in
// this table, so their limits and defaults come from here.
const ParamDef kSourceDefs[] = {
    {13, 265, "srccam", "both", "Source cam(obj)", "", kSrcTip, kGroup},
    {12, 266, "timemode", kTimeChoice, "Source mode", "", kTimeTip, kGroup},
    {7, 267, "limitsrc", "", "Limited source frames?", "", kLimitSrcTip, kGroup},
    {10, -1, "setf2", "3", "Set Start frame", "",
     "Store the current frame# as the source starting frame. Right-click to go to this frame.", kGroup},
    {4, 268, "sstart", "0 2000000000", "Start Frame", "0",
     "Starting frame in the viewing shot, only used if Limited in checkbox is turned ON.", kGroup},
    {4, 269, "sstop", "0 2000000000", "End Frame", "0",
     "Ending frame in the source shot, only used if Limited in checkbox is turned ON.", kGroup},
    {10, -1, "setf3", "4", "Set End frame", "",
     "Store the current frame# as the source ending frame. Right-click to go to this frame.", kGroup},
    {5, 270, "distance", "-1.0e10 1.0e10 0.1", "Distance", "0",
     "Leading(+) or following(-) distance for Distance mode. This can be animated!", kGroup},
    {3, 271, "frame", "-1.0e10 1.0e10 1", "Frame control", "0",
     "Absolute source frame number or relative source frame offset for use in timing modes driven by these. This is "
     "an animated floating-point value that is rounded to the nearest integer for use. Frame zero is always the first "
     "frame!",
     kGroup},
    {7, 272, "honorsrc", "", "Use Source Splines", "", kHonorSrcTip, kGroup},
    {7, 273, "honorview", "", "Use Viewing Splines", "", kHonorViewTip, kGroup},
    {7, 274, "honorgarbage", "", "Use Garbage Splines", "", kHonorGarbageTip, kGroup},
    {1, 275, "remmesh", "", "Removal meshes", "",
     "The outlines of the comma-separated meshes listed here are used as viewing splines, ie replacements will only be "
     "done within these meshes. Use to replace simple stationary objects within 3D solves. ",
     kGroup},
    {10, -1, "setf4", "5", "Set removal meshes", "",
     "Pushing this puts the names of selected meshes into the Removal meshes list. Right-click to show listed meshes.",
     kGroup},
    {1, 276, "ignmesh", "", "Ignore meshes", "", kIgnoreTip, kGroup},
    {10, -1, "setf5", "6", "Set ignore meshes", "",
     "Pushing this puts the names of selected meshes into the Ignore meshes list. Right-click to show listed meshes.",
     kGroup},
    {7, 282, "honorillum", "", "Compensate Illumination", "", kIllumTip, kGroup},
    {7, 281, "playWhenDone", "", "Play when done", "", kPlayTip, kGroup},
    {10, -1, "delete", "14", "Delete phase", "", "Delete this DuzeRuzur phase", kGroup},
    {10, -1, "next", "13", "Next phase", "", "Go forward to the next DuzeRuzur phase", kGroup},
    {10, -1, "runnow", "8", "Run Now!", "", kRunTip, kGroup},
};

// The class has no fields of its own: every setting lives in the phase's parameters, and the
// buttons, Compute and the file chooser all go through them. Rendering is not done here either.
// Compute copies the parameters into a DuzeRuzurSettings and hands that to RunDuzeRuzur.
class DuzeRuzurPhase : public KindPhase {
public:
  using KindPhase::KindPhase;
  // DuzeRuzurChooseOutputFile tests for this same number before it casts, so the two must change
  // together.
  int GetKind() override { return 51; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kPhaseDefs, out); }

  // Viewing and source object both start as the active object. The two frame ranges are preset to
  // the active shot although both limits start off, so switching a limit on begins with that whole
  // shot rather than an empty range. With no active shot the ranges are 0 to 0.
  void InitParams() override {
    StartInit();
    const ObjRef a = ActiveObject();
    const int shot = ActiveShot();
    const int s = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0;
    const int e = shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0;
    SetTargetObject(&a);
    SetParamInt(kLimitOut, 0);
    SetParamInt(kViewStart, s);
    SetParamInt(kViewStop, e);
    SetParamInt(kOutType, 0);
    SetParamString(kFileName, "");
    SetParamString(kCompression, "");
    SetParamInt(kTexWidth, 2048);
    SetParamInt(kTexHeight, 2048);
    SetParamInt(kClipMap, 1);
    SetParamObject(kSourceCam, &a);
    SetParamInt(kTimeMode, -1);
    SetParamInt(kLimitSource, 0);
    SetParamInt(kSourceStart, s);
    SetParamInt(kSourceStop, e);
    // Distance and frame control are set up with InitParam, unlike the plain numbers below. They
    // are the two parameters FillSettings reads with GetParamAt, by frame.
    InitParam(kDistance, 0.0);
    InitParam(kFrameControl, 0.0);
    SetParamInt(kHonorSource, 0);
    SetParamInt(kHonorView, 0);
    SetParamInt(kHonorGarbage, 0);
    SetParamString(kRemoveMeshes, "");
    SetParamString(kIgnoreMeshes, "");
    SetParamInt(kInterp, 1);
    SetParamInt(kEdgeAA, 1);
    SetParamDouble(kPullIn, 0.0);
    SetParamDouble(kPushOut, 0.0);
    SetParamInt(kPlayWhenDone, 1);
    SetParamInt(kHonorIllum, 0);
  }

  // Adds the illumination switch to rows stored without it. A row with 26 parameters fills slots 0
  // to 25, so 26 > 26 fails and slot 26 is written as off; with 27 the slot exists and its value
  // is left alone. The result is 1 only when something was added.
  int UpgradeParams() override {
    if (ParamCount() > kHonorIllum) return 0;
    SetParamInt(kHonorIllum, 0);
    return 1;
  }

  // Looks through all three tables because kPhaseDefs does not cover every parameter. Field 262,
  // the texture width, misses in kPhaseDefs and is found in kViewDefs. The first match is copied
  // to out. A field with no row, such as 261 for the compression string, returns false and leaves
  // out untouched.
  bool FindParamDef(int i, ParamDef* out, int) override {
    const int field = Field(i);
    for (const auto& table : {std::pair{kPhaseDefs, std::size(kPhaseDefs)}, std::pair{kViewDefs, std::size(kViewDefs)},
                              std::pair{kSourceDefs, std::size(kSourceDefs)}})
      for (size_t k = 0; k < table.second; ++k)
        if (table.first[k].field == field) {
          *out = table.first[k];
          return true;
        }
    return false;
  }

  // The numbers are those in the button rows of the three tables. Cases 1 to 7 open their undo
  // step inside the helper they call, so none is opened around the switch. The views are refreshed
  // whichever button came in.
  void OnParamButton(int n) override {
    QilI* qi = Qi();
    switch (n) {
      case 0:
        if (OpenDuzeRuzurPanel) OpenDuzeRuzurPanel(qi);
        break;
      case 1: SetFromCurrent(kViewStart, kLimitOut); break;
      case 2: SetFromCurrent(kViewStop, kLimitOut); break;
      case 3: SetFromCurrent(kSourceStart, kLimitSource); break;
      case 4: SetFromCurrent(kSourceStop, kLimitSource); break;
      case 5: StoreSelectedMeshes(kRemoveMeshes, "Set removal meshes"); break;
      case 6: StoreSelectedMeshes(kIgnoreMeshes, "Set ignore meshes"); break;
      case 7: ChooseOutputFile(qi->mainWindow); break;
      // Runs the render within the click itself, and Compute's result is not used.
      case 8: Compute(); break;
      // The tables also hold buttons 9 to 14; here those only reach the refresh below.
      default: break;
    }
    UpdateAllViews(qi, 0);
  }

  // The right-click side of the same button numbers: where the left click stores something, this
  // shows what is stored. Buttons 1 to 4 go to the stored frame, 5 and 6 select the listed meshes,
  // and other numbers only refresh the views.
  void OnParamButton2(int n) override {
    QilI* qi = Qi();
    // Indexed directly by button number, so n = 3 gives kSourceStart. Entry 0 is a filler that the
    // n >= 1 test keeps from being read.
    static const int kFrameOf[5] = {-1, kViewStart, kViewStop, kSourceStart, kSourceStop};
    if (n >= 1 && n <= 4) {
      SetCurrentFrame(qi, GetParamInt(kFrameOf[n]));
    } else if (n == 5 || n == 6) {
      Str list;
      GetParamString(n == 5 ? kRemoveMeshes : kIgnoreMeshes, &list);
      // Changing the selection gets an undo step of its own, while the frame jump above opens
      // none. ShowListedMeshes relies on this step being open.
      qi->Begin(QM_BEGIN_TAG);
      ShowListedMeshes(list.Text());
      qi->Accept(n == 5 ? "Show removal meshes" : "Show ignore meshes");
    }
    UpdateAllViews(qi, 0);
  }

  // Checks that the render has what it needs, gathers the settings and runs it. It returns 0 when
  // an object or the output name is missing, and otherwise whatever RunDuzeRuzur returns, where
  // nonzero counts as written.
  int Compute() override {
    QilI* qi = Qi();
    Str name;
    GetName(&name);
    const ObjRef v = GetTargetObject(), r = GetParamObject(kSourceCam);
    Str out, compression;
    GetParamString(kFileName, &out);
    GetParamString(kCompression, &compression);
    // Without both objects or an output name there is nothing to render.
    if (v.row < 0 || r.row < 0 || out.IsEmpty()) {
      // If both the name and an object are missing, the message speaks of the file name; the
      // object message appears only once a name is set.
      SolverLogf(qi, "DuzeRuzur %s: %s", name.Text(),
                 out.IsEmpty() ? "no output file name set." : "the viewing or source object is gone.");
      return 0;
    }
    DuzeRuzurSettings st;
    FillSettings(v, r, &st);
    // The solver dialog, when there is one, is passed as the window in place of the main window.
    const int result =
        RunDuzeRuzur(qi, st, out.Text(), compression.Text(), qi->solverDialog ? qi->solverDialog : qi->mainWindow);
    // The outcome is logged only when there is a solver dialog, whereas the message about missing
    // settings above is logged either way.
    if (qi->solverDialog)
      SolverLogf(qi, result ? "DuzeRuzur %s output written." : "DuzeRuzur %s failed or canceled.", name.Text());
    return result;
  }


private:
  // Copies the parameters into st. Both objects must have valid rows, which Compute has checked,
  // because the id and shot lookups index by row. The objects go in as unique ids rather than row
  // numbers.
  void FillSettings(const ObjRef& v, const ObjRef& r, DuzeRuzurSettings* st) {
    st->viewId = ObjUid(v);
    st->sourceId = ObjUid(r);
    // The output range is settled here, so st needs no flag for it. With a shot of 0 to 99 and
    // stored frames 10 to 20, the result is 10 to 20 with the limit on and 0 to 99 with it off;
    // the stored frames stay in the parameters for later.
    if (GetParamInt(kLimitOut)) {
      st->firstFrame = GetParamInt(kViewStart);
      st->lastFrame = GetParamInt(kViewStop);
    } else {
      // This is the viewing object's own shot, which need not be the active one or the source's.
      const int shot = scene->GetInt(A_OBJ, v.row, ObjF::Shot);
      st->firstFrame = scene->GetInt(A_SHOT, shot, ShotF::Start);
      st->lastFrame = scene->GetInt(A_SHOT, shot, ShotF::Stop);
    }
    st->outMode = GetParamInt(kOutType);
    st->texWidth = GetParamInt(kTexWidth);
    st->texHeight = GetParamInt(kTexHeight);
    st->clipMap = GetParamInt(kClipMap);
    st->timeMode = GetParamInt(kTimeMode);
    // Unlike the output range, the source range is passed on as stored together with its flag, so
    // the frames count only as far as the reader of limitSource lets them.
    st->limitSource = GetParamInt(kLimitSource);
    st->sourceStart = GetParamInt(kSourceStart);
    st->sourceStop = GetParamInt(kSourceStop);
    // Distance and frame control are read at frame 0, one value each. The phase's row goes along
    // in phaseRow.
    st->distance = GetParamAt(kDistance, 0);
    st->frameControl = GetParamAt(kFrameControl, 0);
    st->useSourceSplines = GetParamInt(kHonorSource);
    st->useViewSplines = GetParamInt(kHonorView);
    st->useGarbageSplines = GetParamInt(kHonorGarbage);
    st->compensateIllum = GetParamInt(kHonorIllum);
    GetParamString(kRemoveMeshes, &st->removalMeshes);
    GetParamString(kIgnoreMeshes, &st->ignoreMeshes);
    st->interp = GetParamInt(kInterp);
    st->edgeAA = GetParamInt(kEdgeAA);
    st->pullIn = GetParamDouble(kPullIn);
    st->pushOut = GetParamDouble(kPushOut);
    st->playWhenDone = GetParamInt(kPlayWhenDone);
    st->phaseRow = row;
  }
  // Unique ids are 64 bits wide, so they are read with the typed Get instead of GetInt. The type
  // code, the size and the variable must be changed together.
  int64_t ObjUid(const ObjRef& o) {
    int64_t id = 0;
    scene->Get(DT_LONG, &id, sizeof id, A_OBJ, o.row, ObjF::UniqueId);
    return id;
  }
  // The frame parameter := the current frame and its range switched on; one
  // undo step, named as the original names all four.
  void SetFromCurrent(int param, int limit) {
    QilI* qi = Qi();
    qi->Begin(QM_BEGIN_TAG);
    SetParamInt(param, qi->currentFrame);
    // The output range needs this switch: FillSettings ignores the stored viewing frames while
    // kLimitOut is 0. Because both writes sit in one step, undo takes back the frame and the
    // switch together.
    SetParamInt(limit, 1);
    qi->Accept("Set output start frame");
  }
  // Replaces the stored list with the names of the selected meshes, in selection order: Cube and
  // Wall give "Cube,Wall". With no mesh selected an empty list is stored, which clears the earlier
  // one. Since names are kept and not rows, renaming a mesh later takes it out of the list.
  void StoreSelectedMeshes(int param, const char* label) {
    QilI* qi = Qi();
    Str list;
    const int n = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection);
    for (int k = 0; k < n; ++k) {
      const int m = scene->GetInt(A_SCENE, ScnF::MultiSelection, k);
      // Selection entries outside the mesh rows are skipped before the name lookup, so they leave
      // no empty name or stray comma.
      if (m < 0 || m >= scene->GetSafeCount(A_MESH)) continue;
      Str mesh;
      scene->GetString(&mesh, A_MESH, m, MeshF::Name);
      if (!list.IsEmpty()) list.Append(",");
      list.AppendStr(mesh);
    }
    qi->Begin(QM_BEGIN_TAG);
    SetParamString(param, list.Text());
    qi->Accept(label);
  }
  // Makes the listed meshes the whole mesh selection. The caller opens and accepts the undo step.
  void ShowListedMeshes(const char* list) {
    QilI* qi = Qi();
    const int n = scene->GetSafeCount(A_MESH);
    // A separate pass clears the old selection before anything is selected, so meshes that were
    // selected but are not listed do not stay selected.
    for (int m = 0; m < n; ++m)
      if (IsMeshSelected(qi, m)) SetMeshSelectedState(qi, m, false);
    for (int m = 0; m < n; ++m) {
      Str mesh;
      scene->GetString(&mesh, A_MESH, m, MeshF::Name);
      // Names in the list that match no mesh are passed over silently, and meshes sharing a listed
      // name are all selected.
      if (MeshNameInList(mesh.Text(), list)) SetMeshSelectedState(qi, m, true);
    }
  }

public:
  // Public because DuzeRuzurChooseOutputFile calls it from outside the class with its own owner
  // window; button 7 passes the main window. The path goes into the dialog holding the current
  // name and comes back with the chosen one.
  void ChooseOutputFile(HWND owner) {
    QilI* qi = Qi();
    Str path;
    GetParamString(kFileName, &path);
    // A Windows filter list ends with two nulls: the one written at the end of the literal and the
    // one the compiler adds. The dialog runs before Begin, so no undo step is open while it waits,
    // and cancelling leaves the parameter and the undo history alone.
    if (!RunFileDialogStr(1, &path, 260, "MP4 Movie\0*.mp4\0", "Set movie or starting output-sequence file name", owner, 6))
      return;
    qi->Begin(QM_BEGIN_TAG);
    SetParamString(kFileName, path.Text());
    qi->Accept("Set output file");
  }
};

}  // namespace

// The phase is allocated with new and ownership passes to the caller.
Phase* MakeDuzeRuzurPhase(QilScene* scene, int row) { return new DuzeRuzurPhase(scene, row); }

// A null phase or one of another kind is ignored. The kind test is what makes the static_cast
// valid, since the compiler does not check it.
void DuzeRuzurChooseOutputFile(Phase* phase, HWND owner) {
  if (phase && phase->GetKind() == 51) static_cast<DuzeRuzurPhase*>(phase)->ChooseOutputFile(owner);
}

// The row counts come from the arrays, so a table can gain rows without a change here.
// GetParamTable hands out only kPhaseDefs; the other two tables are made known by the names given
// here.
void DuzeRuzurKindTables(KindTablePush push) {
  push(KindTable{"duzeruzur_phase", kPhaseDefs, static_cast<int>(std::size(kPhaseDefs))});
  push(KindTable{"vspan1spec", kViewDefs, static_cast<int>(std::size(kViewDefs))});
  push(KindTable{"vspan2spec", kSourceDefs, static_cast<int>(std::size(kSourceDefs))});
}
