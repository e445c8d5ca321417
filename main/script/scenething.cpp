// The scene object's attributes: the names computed in code (run state,
// program facts, the cache name lists), then the scene settings' table
// (read-only rows refused on writes).
#include "script/scenething.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/str.h"
#include "core/version.h"
#include "phase/phasegraph.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "script/argvthing.h"
#include "script/attrtable.h"
#include "script/sceneframe.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/cliptext.h"

namespace {

const TmsAttr kSceneAttrs[] = {
    {"onlySelected", 0, ScnF::OnlySelected, -1, 0},
    {"axisMode", 0, ScnF::AxisMode, -1, 0},
    {"cameraViewType", 0, ScnF::CameraViewType, -1, 0},
    {"constrain", 0, ScnF::Constrain, -1, 0},
    {"editMeshIndex", 0, ScnF::EditMesh, -1, 0},
    {"perspNear", 0, ScnF::PerspNear, -1, 0},
    {"perspFar", 0, ScnF::PerspFar, -1, 0},
    {"perspTrackerSize", 0, ScnF::PerspTrackerSize, -1, 0},
    {"perspKeyMarkSize", 0, ScnF::PerspKeyMarkSize, -1, 0},
    {"perspCameraSize", 0, ScnF::PerspCameraSize, -1, 0},
    {"perspObjectSize", 0, ScnF::PerspObjectSize, -1, 0},
    {"perspLightSize", 0, ScnF::PerspLightSize, -1, 0},
    {"perspOrbit", 0, ScnF::PerspOrbit, -1, 0},
    {"perspMeshVertexSize", 0, ScnF::PerspMeshVertexSize, -1, 0},
    {"perspBigVertexSize", 0, ScnF::PerspMeshVertexSize, -1, 0},
    {"perspSmallVertexSize", 0, ScnF::PerspSmallVertexSize, -1, 0},
    {"perspInterOcular", 0, ScnF::PerspInterOcular, -1, 0},
    {"perspVergeDistance", 0, ScnF::PerspVergeDistance, -1, 0},
    {"spinalLockWeight", 0, ScnF::SpinalLockWeight, -1, 0},
    {"spinalDragTime", 0, ScnF::SpinalDragTime, -1, 0},
    {"spinalReleaseTime", 0, ScnF::SpinalReleaseTime, -1, 0},
    {"spinalUpdateFlag", 0, ScnF::SpinalUpdateFlag, -1, 0},
    {"holdMode", 0, ScnF::HoldMode, -1, 0},
    {"holdAllTrackers", 0, ScnF::HoldAllTrackers, -1, 0},
    {"holdAllTransitions", 0, ScnF::HoldAllTransitions, -1, 0},
    {"holdMinimumLength", 0, ScnF::HoldMinimumLength, -1, 0},
    {"holdFarOverlap", 0, ScnF::HoldFarOverlap, -1, 0},
    {"holdCombineFar", 0, ScnF::HoldCombineFar, -1, 0},
    {"holdFraction", 0, ScnF::HoldFraction, -1, 0},
    {"ftuneAutomatic", 0, ScnF::FtuneAutomatic, -1, 0},
    {"ftuneKeySpacing", 0, ScnF::FtuneKeySpacing, -1, 0},
    {"ftuneTrackerSize", 0, ScnF::FtuneTrackerSize, -1, 0},
    {"ftuneTrackerAspect", 0, ScnF::FtuneTrackerAspect, -1, 0},
    {"ftuneUSearch", 0, ScnF::FtuneUSearch, -1, 0},
    {"ftuneVSearch", 0, ScnF::FtuneVSearch, -1, 0},
    {"runTextures", 0, ScnF::RunTextures, -1, 0},
    {"solverOutput", 0, ScnF::SolverOutput, -1, 0},
    {"ambientColor", 0, ScnF::AmbientColor, -1, 0},
    {"shadowColor", 0, ScnF::ShadowColor, -1, 0},
    {"meshDeDupeMode", 0, ScnF::MeshDeDupeMode, -1, 0},
    {"geoEffortReg", 0, ScnF::GeoEffortReg, -1, 0},
    {"geoEffortFine", 0, ScnF::GeoEffortFine, -1, 0},
    {"geoSlope", 0, ScnF::GeoSlope, -1, 0},
    {"autoClean", 0, ScnF::AutoClean, -1, 0},
    {"autoPlace", 0, ScnF::AutoPlace, -1, 0},
    {"cleanupBadF", 0, ScnF::CleanupBadF, -1, 0},
    {"cleanupHiErr", 0, ScnF::CleanupHiErr, -1, 0},
    {"cleanupNetErr", 0, ScnF::CleanupNetErr, -1, 0},
    {"cleanupShort", 0, ScnF::CleanupShort, -1, 0},
    {"cleanupFarish", 0, ScnF::CleanupFarish, -1, 0},
    {"cleanupFixes", 0, ScnF::CleanupFixes, -1, 0},
    {"cleanupShowing", 0, ScnF::CleanupShowing, -1, 0},
    {"maxiters", 0, ScnF::MaxIters, -1, 0},
    {"stopOnIters", 0, ScnF::StopOnIters, -1, 0},
    {"stopOnHPix", 0, ScnF::StopOnHPix, -1, 0},
    {"troubleMode", 0, ScnF::TroubleMode, -1, 0},
    {"lastSavedFileName", 0, ScnF::LastSavedFileName, -1, 0},
    {"keepWorldSize", 0, ScnF::KeepWorldSize, -1, 0},
    {"JSONpresets", 0, ScnF::JsonPresets, -1, 0},
    {"vuvaRItemplate", 0, ScnF::VuvaRiTemplate, -1, 0},
    {"vuvaRIwriteGarbage", 0, ScnF::VuvaRiWriteGarbage, -1, 0},
    {"batchOriginalSource", 0, ScnF::BatchOriginalSource, -1, 0},
    {"uniqueID", kAttrReadOnly, ScnF::UniqueId, -1, 0},
    {"creatorID", kAttrReadOnly, ScnF::CreatorId, -1, 0},
    {"writerID", kAttrReadOnly, ScnF::WriterId, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

// What an attribute handled in code reaches.
struct SceneCtx {
  Tamsel* interp;
  QilI* s;
  int line;
};

int Rounded(TmsRef* v) { return static_cast<int>(std::lround(v->ToDouble())); }
std::string TextOf(TmsRef* v) {
  Str t;
  v->ToStr(t);
  return t.Text();
}
TmsRef* Num(const SceneCtx& c, double v) { return NewDoubleThing(c.interp, c.line, v); }
TmsRef* Text(const SceneCtx& c, const char* t) { return NewStringThing(c.interp, t, c.line); }

// The active shot's first and last frame: the play range stays within them.
int ClampToShot(const SceneCtx& c, int frame) {
  const int start = c.s->GetInt(A_SHOT, c.s->activeShot, ShotF::Start);
  const int stop = c.s->GetInt(A_SHOT, c.s->activeShot, ShotF::Stop);
  return frame < start ? start : frame > stop ? stop : frame;
}

// "playStart1".."playEnd4": the time bar's saved range slot 1 to 4, else -1.
int SavedRangeSlot(const char* name, const char* stem) {
  const size_t n = std::strlen(stem);
  if (std::strncmp(name, stem, n) != 0 || name[n] < '1' || name[n] > '4' || name[n + 1]) return -1;
  return name[n] - '1';
}

// The export units' short names by index, and the long names of the same.
const char* const kUnitShort[] = {"in", "ft", "yd", "mi", "mm", "cm", "m", "km"};
const char* const kUnitLong[] = {"inches", "feet", "yards", "miles", "millimeters", "centimeters", "meters",
                                 "kilometers"};

int SetUnits(const SceneCtx& c, TmsRef* v) {
  const std::string t = v ? TextOf(v) : std::string();
  for (int i = 0; i < 8; ++i) {
    if (strcasecmp(t.c_str(), kUnitShort[i]) == 0 || strcasecmp(t.c_str(), kUnitLong[i]) == 0)
      return c.s->SetExportUnits(kUnitShort[i]) ? 1 : 0;
  }
  Tamsel::ExecError(c.interp, "Unknown/unsupported units setting string", c.line);
  return 0;
}

constexpr unsigned kAltColorBit = 1u << 8;
constexpr char kWithdrawnMultiple[] =
    "exportMultiple has been withdrawn; this functionality is now controlled by presets. ";
constexpr char kWithdrawnMultiplePref[] =
    "exportMultiplePref has been withdrawn; this functionality is now controlled by presets. ";

// A name handled in code: its reader, and its writer (null: assigning it
// is refused as for an unknown attribute). A writer returns 1 when handled.
struct CodeAttr {
  const char* name;
  TmsRef* (*get)(const SceneCtx&);
  int (*set)(const SceneCtx&, TmsRef*);
};

const CodeAttr kCodeAttrs[] = {
    {"editMesh",
     [](const SceneCtx& c) -> TmsRef* {
       const int mesh = c.s->GetEditMesh();
       return mesh < 0 ? nullptr : new QilMeshThing(c.interp, c.line, mesh);
     },
     [](const SceneCtx& c, TmsRef* v) {
       c.s->SetEditMesh(v && std::strcmp(v->TypeName(), "QilMesh") == 0 ? static_cast<QilMeshThing*>(v)->row : -1);
       return 1;
     }},
    // Scripts choose POSIX paths by this name.
    {"platform", [](const SceneCtx& c) { return Text(c, "MACTEL"); }, nullptr},
    {"OSbits", [](const SceneCtx& c) { return Num(c, 64); }, nullptr},
    {"build", [](const SceneCtx& c) { return Num(c, std::atof(std::strrchr(kVersionFull, '.') + 1)); }, nullptr},
    {"version", [](const SceneCtx& c) { return Text(c, kVersionFull); }, nullptr},
    {"marketing", [](const SceneCtx& c) { return Text(c, kVersionYear); }, nullptr},
    {"release", [](const SceneCtx& c) { return Num(c, kVersionNumber); }, nullptr},
    {"threadsMax", [](const SceneCtx& c) { return Num(c, std::thread::hardware_concurrency()); }, nullptr},
    {"playStart", [](const SceneCtx& c) { return Num(c, c.s->playStart); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->playStart = ClampToShot(c, Rounded(v)), 1) : 0; }},
    {"playEnd", [](const SceneCtx& c) { return Num(c, c.s->playStop); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->playStop = ClampToShot(c, Rounded(v)), 1) : 0; }},
    {"playRate", [](const SceneCtx& c) { return Num(c, c.s->ui.pbRate); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->ui.pbRate = v->ToDouble(), 1) : 0; }},
    {"importFile", [](const SceneCtx& c) { return Text(c, c.interp->importFile.Text()); }, nullptr},
    {"geoDirection", [](const SceneCtx& c) { return Num(c, c.s->GetGeoHDirection()); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->SetGeoHDirection(Rounded(v)), 1) : 0; }},
    {"burnInWhen", [](const SceneCtx& c) { return Num(c, c.s->burnWhere); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->burnWhere = Rounded(v), 1) : 0; }},
    {"burnInWhat", [](const SceneCtx& c) { return Num(c, c.s->burnWhat); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->burnWhat = Rounded(v), 1) : 0; }},
    {"exportFile",
     [](const SceneCtx& c) {
       Str t;
       c.s->GetString(&t, A_SCENE, ScnF::ExportFile);
       return Text(c, t.Text());
     },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->SetExportFile(TextOf(v).c_str()), 1) : 0; }},
    {"exportAgain", [](const SceneCtx& c) { return Num(c, c.interp->exportMode == 1); }, nullptr},
    {"exportSettings", [](const SceneCtx& c) { return Num(c, c.interp->exportMode == 2); }, nullptr},
    {"rootPhase",
     [](const SceneCtx& c) -> TmsRef* {
       const int root = GetRootPhase(c.s);
       return root < 0 ? nullptr : new QilPhaseThing(c.interp, c.line, root);
     },
     [](const SceneCtx& c, TmsRef* v) {
       const bool phase = v && std::strcmp(v->TypeName(), "QilPhase") == 0;
       if (v && !phase) return 0;
       SetRootPhase(c.s, phase ? static_cast<QilPhaseThing*>(v)->row : -1);
       return 1;
     }},
    {"exportType",
     [](const SceneCtx& c) {
       Str t;
       c.s->GetString(&t, A_SCENE, ScnF::ExportType);
       return Text(c, t.Text());
     },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->SetExportType(TextOf(v).c_str()), 1) : 0; }},
    {"exportUnits", [](const SceneCtx& c) { return Text(c, c.s->GetExportUnits()); }, SetUnits},
    {"clipboard",
     [](const SceneCtx& c) {
       char* t = GetClipboardText();
       TmsRef* r = Text(c, t);
       std::free(t);
       return r;
     },
     [](const SceneCtx& c, TmsRef* v) {
       if (!v) {
         Tamsel::ExecError(c.interp, "trying to put null on the clipboard", c.line);
         return 0;
       }
       CopyTextToClipboard(TextOf(v).c_str());
       return 1;
     }},
    {"info",
     [](const SceneCtx& c) {
       Str t;
       c.s->GetSceneInfo(&t);
       return Text(c, t.Text());
     },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->SetSceneInfo(TextOf(v).c_str()), 1) : 0; }},
    {"ARGV", [](const SceneCtx& c) -> TmsRef* { return new QilARGVListThing(c.interp, c.line); }, nullptr},
    {"colorMaps", [](const SceneCtx& c) -> TmsRef* { return new QilColorMapListThing(c.interp, c.line); },
     nullptr},
    {"lensPresets", [](const SceneCtx& c) -> TmsRef* { return new QilLensPresetListThing(c.interp, c.line); },
     nullptr},
    {"useAltColor", [](const SceneCtx& c) { return Num(c, (c.s->taffyFlags & kAltColorBit) != 0); },
     [](const SceneCtx& c, TmsRef* v) {
       if (!v) return 0;
       c.s->taffyFlags = Rounded(v) ? c.s->taffyFlags | kAltColorBit : c.s->taffyFlags & ~kAltColorBit;
       return 1;
     }},
    {"viewFlags", [](const SceneCtx& c) { return Num(c, c.s->viewFlags); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->viewFlags = static_cast<unsigned>(Rounded(v)), 1) : 0; }},
    {"appearFlags", [](const SceneCtx& c) { return Num(c, c.s->taffyFlags); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->taffyFlags = static_cast<unsigned>(Rounded(v)), 1) : 0; }},
    {"recalcSplines", [](const SceneCtx& c) { return Num(c, c.interp->recalcSplines); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.interp->recalcSplines = Rounded(v), 1) : 0; }},
    {"codePage", [](const SceneCtx& c) { return Num(c, 0); }, nullptr},
    {"exportMultiple",
     [](const SceneCtx& c) -> TmsRef* {
       Tamsel::ExecError(c.interp, kWithdrawnMultiple, c.line);
       return nullptr;
     },
     [](const SceneCtx& c, TmsRef*) {
       Tamsel::ExecError(c.interp, kWithdrawnMultiple, c.line);
       return 1;
     }},
    {"exportMultiplePref",
     [](const SceneCtx& c) -> TmsRef* {
       Tamsel::ExecError(c.interp, kWithdrawnMultiplePref, c.line);
       return nullptr;
     },
     [](const SceneCtx& c, TmsRef*) {
       Tamsel::ExecError(c.interp, kWithdrawnMultiplePref, c.line);
       return 1;
     }},
    {"batchCancelFlag", [](const SceneCtx& c) { return Num(c, c.s->batchCancelFlag.load()); }, nullptr},
};

const CodeAttr* FindCodeAttr(const char* name) {
  for (const CodeAttr& a : kCodeAttrs)
    if (std::strcmp(a.name, name) == 0) return &a;
  return nullptr;
}

}  // namespace

TmsRef* QilSceneThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  if (!interp) return nullptr;
  const SceneCtx c{interp, interp->scene, at};
  if (const CodeAttr* a = FindCodeAttr(name)) return a->get(c);
  const int slot = SavedRangeSlot(name, "playStart");
  if (slot >= 0) return Num(c, interp->scene->tbarSavedStart[slot]);
  const int endSlot = SavedRangeSlot(name, "playEnd");
  if (endSlot >= 0) return Num(c, interp->scene->tbarSavedEnd[endSlot]);
  return interp->GetTableAttr(name, kSceneAttrs, at, A_SCENE, -1, -1);
}

int QilSceneThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  if (!interp) return 0;
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (v && v->Kind() == kTmsNone) v = nullptr;
  const SceneCtx c{interp, interp->scene, line};
  if (const CodeAttr* a = FindCodeAttr(name)) return a->set ? a->set(c, v) : 0;
  const int slot = SavedRangeSlot(name, "playStart");
  if (slot >= 0 && v) return interp->scene->tbarSavedStart[slot] = Rounded(v), 1;
  const int endSlot = SavedRangeSlot(name, "playEnd");
  if (endSlot >= 0 && v) return interp->scene->tbarSavedEnd[endSlot] = Rounded(v), 1;
  return interp->SetTableAttr(value, name, kSceneAttrs, line, A_SCENE, -1, -1);
}
