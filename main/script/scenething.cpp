// The scene object's attributes: the names computed in code (run state,
// program facts, the cache name lists), then the scene settings' table
// (read-only rows refused on writes).
#include "script/scenething.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "core/base/str.h"
#include "core/base/utils.h"
#include "core/base/version.h"
#include "phase/phasegraph.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "scene/ruid.h"
#include "scene/sceneopen.h"
#include "scene/types/uid.h"
#include "script/argvthing.h"
#include "script/attrtable.h"
#include "script/sceneframe.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/listthing.h"
#include "script/scenething_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "script/text/xmlnode.h"
#include "script/xmlnodething.h"
#include "core/cliptext.h"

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

// Ties go to the even neighbour, as every number a script passes as a frame
// or flag.
int Rounded(TmsRef* v) { return TmsToInt(v->ToDouble()); }
std::string TextOf(TmsRef* v) {
  Str t;
  v->ToStr(t);
  return t.Text();
}
TmsRef* Num(const SceneCtx& c, double v) { return NewDoubleThing(c.interp, c.line, v); }
TmsRef* Text(const SceneCtx& c, const char* t) { return NewStringThing(c.interp, t, c.line); }

// The active shot's first and last frame: the play range stays within them.
// The number is limited before it is rounded, so one past the int range
// still lands on the nearer end.
int ClampToShot(const SceneCtx& c, TmsRef* v) {
  const int start = c.s->GetInt(A_SHOT, c.s->activeShot, ShotF::Start);
  const int stop = c.s->GetInt(A_SHOT, c.s->activeShot, ShotF::Stop);
  const double frame = v->ToDouble();
  return frame > stop ? stop : frame < start ? start : std::clamp(TmsToInt(frame), start, stop);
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
    if (AsciiCaseCompare(t.c_str(), kUnitShort[i]) == 0 || AsciiCaseCompare(t.c_str(), kUnitLong[i]) == 0)
      return c.s->SetExportUnits(kUnitShort[i]) ? 1 : 0;
  }
  Tamsel::ExecError(c.interp, "Unknown/unsupported units setting string", c.line);
  return 0;
}

bool IsType(TmsRef* v, const char* type) { return v && std::strcmp(v->TypeName(), type) == 0; }

// The main window's Edit Notes command.
constexpr WPARAM kEditNotesCommand = 40543;

// The three recent-item lists: reader, display name, preset type and the
// preference that bounds the length.
struct RecentList {
  void (*get)(int index, Str* out);
  const char* display;
  const char* type;
  int lengthPref;
};
constexpr RecentList kRecentFiles{GetMRUSceneFile, "MRU Quillmere Files", "MRUQuillmereFiles", kPrefMRUFileCount};
constexpr RecentList kRecentExports{GetMRUExporter, "MRU Exporters", "MRUExporters", kPrefMRUExportCount};
constexpr RecentList kRecentScripts{GetMRUScript, "MRU Scripts", "MRUScripts", kPrefMRUScriptCount};

TmsRef* NewestRecent(const SceneCtx& c, const RecentList& list) {
  Str t;
  list.get(0, &t);
  return Text(c, t.Text());
}

// Empty text and no value leave the list as it is.
int AddRecent(const RecentList& list, TmsRef* v) {
  if (!v) return 1;
  const std::string t = TextOf(v);
  if (!t.empty()) AddToMRUList(list.display, list.type, t.c_str(), list.lengthPref);
  return 1;
}

TmsRef* ActiveObject(const SceneCtx& c) {
  const int row = c.s->activeObject.row;
  return row >= 0 && row < c.s->GetSafeCount(A_OBJ) ? new QilObjThing(c.interp, c.line, row) : nullptr;
}

// An object of this scene becomes the active one and the time bar shows its
// shot; a row that has gone is reported and changes nothing.
int SetActiveObjectAttr(const SceneCtx& c, TmsRef* v) {
  if (!IsType(v, "QilObj")) return 0;
  const ObjRef obj{static_cast<QilObjThing*>(v)->row};
  if (obj.row < 0 || !c.interp->CheckRow(A_OBJ, obj.row, c.line)) return 0;
  SetActiveObject(c.s, &obj, 0);
  if (TheSceneScriptServices().refitTimeBar) TheSceneScriptServices().refitTimeBar(c.s);
  return 1;
}

// The version the open scene was read as, when it is still that scene.
int ReleaseAsWritten(QilI* s) {
  int64_t id = 0;
  s->Get(DT_LONG, &id, 8, A_SCENE, ScnF::UniqueId);
  if (id == 0 || id != TheLastOpenedScene.uniqueId) return 0;
  return static_cast<int>(std::lround((TheLastOpenedScene.version - 2000) * 100));
}

TmsRef* SelectedSpline(const SceneCtx& c) {
  const int row = c.s->GetSelectedSpline();
  return row >= 0 && row < c.s->GetSafeCount(A_SPLINE) ? new QilSplineThing(c.interp, c.line, row) : nullptr;
}

int SetSelectedSplineAttr(const SceneCtx& c, TmsRef* v) {
  if (v && !IsType(v, "QilSpline")) return 0;
  c.s->SetSelectedSpline(v ? static_cast<QilSplineThing*>(v)->row : -1);
  return 1;
}

int SetClipXml(const SceneCtx& c, TmsRef* v) {
  if (!IsType(v, "QilXMLNode")) return 0;
  XmlNode* node = static_cast<QilXMLNodeThing*>(v)->node;
  ++node->refCount;
  if (c.s->clipXml) c.s->clipXml->Release();
  c.s->clipXml = node;
  return 1;
}

TmsRef* EditNoteId(const SceneCtx& c) {
  const SceneScriptServices& ui = TheSceneScriptServices();
  char t[32];
  std::snprintf(t, sizeof t, "%lld", static_cast<long long>(ui.editedNoteId ? *ui.editedNoteId() : 0));
  return Text(c, t);
}

// The notes dialog, when open, turns to the note when it exists.
int SetEditNoteId(const SceneCtx& c, TmsRef* v) {
  const SceneScriptServices& ui = TheSceneScriptServices();
  if (!v || !ui.editedNoteId) return v ? 1 : 0;
  const int64_t id = ParseDecimalInt(TextOf(v).c_str());
  *ui.editedNoteId() = id;
  if (ui.notesDialog && ui.notesDialog() && FindRowByRuid(c.s, id, A_NOTE, NoteF::UniqueId) >= 0 && c.s->mainWindow)
    PostMessage(c.s->mainWindow, WM_COMMAND, kEditNotesCommand, 0);
  return 1;
}

TmsRef* StatusLine(const SceneCtx& c) {
  char t[4096] = "";
  if (c.s->statusWindow) GetWindowText(c.s->statusWindow, t, sizeof t);
  return Text(c, t);
}

int SetStatusLine(const SceneCtx& c, TmsRef* v) {
  if (!v) return 0;
  const std::string t = TextOf(v);
  if (c.s->statusWindow) SendMessage(c.s->statusWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  return 1;
}

TmsRef* UserName(const SceneCtx& c) {
  char t[257] = "";
  DWORD n = 256;
  if (!GetUserName(t, &n)) t[0] = 0;
  t[256] = 0;
  return Text(c, t);
}

TmsRef* MacAddress(const SceneCtx& c) {
  char t[32] = "";
  if (!GetMACAddress(t)) t[0] = 0;
  return Text(c, t);
}

TmsRef* ActiveRoom(const SceneCtx& c) {
  if (!c.interp->activeRoom.IsEmpty()) return Text(c, c.interp->activeRoom.Text());
  Str name;
  if (TheSceneScriptServices().currentRoomName) TheSceneScriptServices().currentRoomName(c.s, &name);
  return Text(c, name.Text());
}

// An interpreter kept after its run has no run end to wait for.
int SetActiveRoom(const SceneCtx& c, TmsRef* v) {
  if (!v) return 0;
  c.interp->activeRoom = TextOf(v).c_str();
  if (c.interp->keptAlive) c.interp->ApplyActiveRoom();
  return 1;
}

constexpr unsigned kAltColorBit = 1u << 8;
constexpr char kWithdrawnMultiple[] =
    "exportMultiple has been withdrawn; this functionality is now controlled by presets. ";
constexpr char kWithdrawnMultiplePref[] =
    "exportMultiplePref has been withdrawn; this functionality is now controlled by presets. ";
constexpr char kObsoleteMatchFrames[] =
    "Obsolete Scene.matchFrameNumbers being used, script must be updated to use Shot.matchFrameNumbers instead!";

// A name handled in code: its reader, and its writer (null: assigning it
// is refused as for an unknown attribute). A writer returns 1 when handled.
struct CodeAttr {
  const char* name;
  TmsRef* (*get)(const SceneCtx&);
  int (*set)(const SceneCtx&, TmsRef*);
};

const CodeAttr kCodeAttrs[] = {
    {"activeObj", ActiveObject, SetActiveObjectAttr},
    {"activeObject", ActiveObject, SetActiveObjectAttr},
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
    {"build", [](const SceneCtx& c) { return Num(c, CAtof(std::strrchr(kVersionFull, '.') + 1)); }, nullptr},
    {"version", [](const SceneCtx& c) { return Text(c, kVersionFull); }, nullptr},
    {"marketing", [](const SceneCtx& c) { return Text(c, kVersionYear); }, nullptr},
    {"releaseAsWritten", [](const SceneCtx& c) { return Num(c, ReleaseAsWritten(c.s)); }, nullptr},
    {"release", [](const SceneCtx& c) { return Num(c, kVersionNumber); }, nullptr},
    {"threadsUse", [](const SceneCtx& c) { return Num(c, PoolThreadCount); }, nullptr},
    {"threadsMax", [](const SceneCtx& c) { return Num(c, std::thread::hardware_concurrency()); }, nullptr},
    {"playStart", [](const SceneCtx& c) { return Num(c, c.s->playStart); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->playStart = ClampToShot(c, v), 1) : 0; }},
    {"playEnd", [](const SceneCtx& c) { return Num(c, c.s->playStop); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->playStop = ClampToShot(c, v), 1) : 0; }},
    {"playRate", [](const SceneCtx& c) { return Num(c, c.s->ui.pbRate); },
     [](const SceneCtx& c, TmsRef* v) {
       if (!v || !IsPlayableRate(v->ToDouble())) return 0;
       c.s->ui.pbRate = v->ToDouble();
       if (TheSceneScriptServices().updatePlayButtons) TheSceneScriptServices().updatePlayButtons(c.s);
       return 1;
     }},
    {"startFrame", [](const SceneCtx& c) { return Num(c, PrefInt(kPrefFirst1)); }, nullptr},
    // The scene interface keeps its own copy; no value leaves it.
    {"sourceFile", [](const SceneCtx& c) { return Text(c, c.s->sourceFileName.Text()); },
     [](const SceneCtx& c, TmsRef* v) {
       if (v && v->Kind() != kTmsString) return 0;
       if (v) c.s->sourceFileName = TextOf(v).c_str();
       return 1;
     }},
    {"scriptFile", [](const SceneCtx& c) { return Text(c, c.interp->scriptPath); }, nullptr},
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
    {"executable", [](const SceneCtx& c) { return Text(c, AppFolder); }, nullptr},
    {"userPath", [](const SceneCtx& c) { return Text(c, UserFolder); }, nullptr},
    {"systemPath", [](const SceneCtx& c) { return Text(c, SupportFolder); }, nullptr},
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
    {"selected", [](const SceneCtx& c) { return SceneSelectionThing(c.interp, c.s, c.line); },
     [](const SceneCtx& c, TmsRef* v) { return SelectSceneItem(c.s, v), 1; }},
    {"selectedSpline", SelectedSpline, SetSelectedSplineAttr},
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
    {"splinesChanged", [](const SceneCtx& c) { return Num(c, c.s->GetSplinesChanged()); },
     [](const SceneCtx& c, TmsRef* v) { return v ? (c.s->SetSplinesChanged(Rounded(v)), 1) : 0; }},
    {"clipXML",
     [](const SceneCtx& c) -> TmsRef* {
       return c.s->clipXml ? new QilXMLNodeThing(c.interp, c.line, c.s->clipXml) : nullptr;
     },
     SetClipXml},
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
    {"editNoteID", EditNoteId, SetEditNoteId},
    {"codePage", [](const SceneCtx& c) { return Num(c, 0); }, nullptr},
    {"codeLanguage", [](const SceneCtx& c) { return Text(c, GetPreferredLanguage()); }, nullptr},
    {"matchFrameNumbers",
     [](const SceneCtx& c) {
       Tamsel::ExecError(c.interp, kObsoleteMatchFrames, c.line);
       return Num(c, PrefInt(kPrefMatchFrameNumbers));
     },
     nullptr},
    {"macaddr", MacAddress, nullptr},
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
    {"statusLine", StatusLine, SetStatusLine},
    {"branchName", [](const SceneCtx& c) { return Text(c, c.s->branchName.Text()); },
     [](const SceneCtx& c, TmsRef* v) { return c.s->SetUndoSceneName(v ? TextOf(v).c_str() : ""), 1; }},
    {"MRUfile", [](const SceneCtx& c) { return NewestRecent(c, kRecentFiles); },
     [](const SceneCtx&, TmsRef* v) { return AddRecent(kRecentFiles, v); }},
    {"MRUexport", [](const SceneCtx& c) { return NewestRecent(c, kRecentExports); },
     [](const SceneCtx&, TmsRef* v) { return AddRecent(kRecentExports, v); }},
    {"MRUscript", [](const SceneCtx& c) { return NewestRecent(c, kRecentScripts); },
     [](const SceneCtx&, TmsRef* v) { return AddRecent(kRecentScripts, v); }},
    {"userName", UserName, nullptr},
    {"activeRoom", ActiveRoom, SetActiveRoom},
    {"batchRun", [](const SceneCtx& c) { return Num(c, c.s->batchJob.load()); }, nullptr},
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
  if (TmsRef* monitor = nullptr; SceneMonitorAttr(interp, name, at, &monitor)) return monitor;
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
