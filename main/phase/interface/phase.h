// Phase: the interface through which every step of a solve pipeline reads
// and writes the scene. A phase object is a short-lived view of one row of
// the phases table (A_PHASE; its layout is PhzF in scene/types/fields.h): made by
// kind number through CreatePhaseOfKind, used for one operation, deleted by
// whoever obtained it. Nothing is cached; two objects over one row see the
// same data. Every write goes through the scene database into the caller's
// hold; no phase operation opens an undo unit.
//
// The virtual operations are declared in a fixed slot order (the comments
// give the slot). Bodies here are the ones every class shares; the kinds and
// the three scene views (BasePhase, LeafPhase, PassThruPhase) provide the
// rest. Objects are ObjRef, trackers and meshes rows of their tables (both
// passed by pointer, -1 none); a shot is its row, a frame an int.
//
// Phase objects carry no lock: the main thread uses them, or the solver
// thread while the modal solver dialog keeps the user out.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/transform.h"
#include "phase/interface/phaseslots.h"
#include "scene/nodetab.h"
#include "scene/objaxs.h"

class QilScene;
// The six values of a stereo pair's inter-camera geometry at a frame:
// distance, direction, elevation, vergence, tilt, roll (radians).
struct StereoGeometry {
  double v[6];
};

// One entry of a kind's parameter-definition table. The framework reads the
// control type, the row field and the name; the GUI area parses the control
// text (spinners: four numbers and a digit count; radio buttons their value;
// buttons their number; lists their choices). The panel shows the label
// (the name when there is none), the tooltip and the group caption.
struct ParamDef {
  int controlType;  // the GUI area's control kind
  int field;        // PhzF::ParamBase + parameter index, PhzF::Target; -1 none
  const char* name;
  const char* controlText;
  const char* label = nullptr;
  const char* defText = nullptr;  // the control's start text; rows get InitParams' values
  const char* tip = nullptr;
  const char* group = nullptr;    // the table's caption
};

// A kind's table under its interface name, on the one list the panel texts
// and the tooltip translations read. Pushed at start-up (RegisterPhaseParamTables),
// so the list runs from the last table pushed; never changed after that.
struct PhaseParamTable {
  const char* name;
  const ParamDef* defs;
  int count;
  PhaseParamTable* next;
};
extern PhaseParamTable* ThePhaseParamTables;
void PushPhaseParamTable(PhaseParamTable* table);
// The table of the name on the list, or null.
const PhaseParamTable* FindPhaseParamTable(const char* name);

// The value of each entry of a choice list ("-1=Unchanged|No|Yes|Main" is
// -1, 0, 1, 2): an entry "n=Text" whose first character is a digit or "-"
// sets the running value to n; every entry takes the running value, which
// then goes up by one. At most `max` values are stored; the entry count is
// returned. Texts are not kept.
int ParseChoiceValues(const char* list, int* values, int max);

// Spinner control kinds; kind 6 takes degrees in its control text.
enum : int { kCtlSpinner = 3, kCtlSpinner5 = 5, kCtlAngleSpinner = 6 };

class Phase {
 public:
  Phase(QilScene* scene, int row) : scene(scene), row(row) {}
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

  virtual ~Phase() = default;                                    // 0, 1
  virtual void InitParams() {}                                   // 2
  virtual int UpgradeParams() { return 0; }                      // 3
  virtual void GetTitle(Str* out) = 0;                           // 4
  virtual void GetCategory(Str* out);                            // 5
  virtual int GetParamTable(const ParamDef** out, int variant);  // 6
  virtual int GetKind() = 0;                                     // 7
  virtual void GetName(Str* out);                                // 8
  virtual void GetDescription(Str* out) = 0;                     // 9
  virtual int64_t GetUniqueID();                                 // 10
  virtual int GetRow() { return row; }                           // 11
  virtual bool IsCurrent();                                      // 12
  virtual int InputCount();                                      // 13
  virtual Phase* GetInput(int i) = 0;                            // 14
  virtual void GetInputLabel(int i, Str* out);                   // 15
  virtual int Run() = 0;                                         // 16
  virtual bool IsUpToDate() = 0;                                 // 17
  virtual int Compute() { return 1; }                            // 18
  virtual int ReservedQuery() { return 0; }                      // 19
  virtual void ClearOutputs();                                   // 20
  // Steps: 1 zero-weighted trackers, 2 motion capture of individual
  // trackers (arg: the tracker), 3 lights, 4 flexes, 5 textures,
  // 6 autoplace, 7 filter paths and FOVs, 8 optimise, 9 post-align.
  virtual int WantsSolveStep(int step, int arg) { return step < 100; }  // 21
  virtual void OnParamChanged() {}                                      // 22
  virtual void OnParamButton(int i) {}                                  // 23
  virtual void OnParamButton2(int i) {}                                 // 24

  // Target object, parameters by stored type, tracker list (phaseparams.cpp).
  virtual ObjRef GetTargetObject();                              // 25
  virtual void SetTargetObject(const ObjRef* obj);               // 26
  virtual int ParamCount();                                      // 27
  virtual void GetParamName(int i, Str* out, int variant);       // 28
  virtual bool FindParamDef(int i, ParamDef* out, int variant);  // 29
  virtual double GetParamSign(int i, int variant);               // 30
  virtual void DeleteParam(int i);                               // 31
  virtual void InitParam(int i, double v);                       // 32
  virtual bool IsParamAnimated(int i);                           // 33
  virtual void ScaleParamKeys(int i, double factor);             // 34
  virtual int GetParamInt(int i);                                // 35
  virtual double GetParamDouble(int i);                          // 36
  virtual double GetParamAt(int i, int f);                       // 37
  virtual bool FindParamKey(int i, int f);                       // 38
  virtual void GetParamString(int i, Str* out);                  // 39
  virtual ObjRef GetParamObject(int i);                          // 40
  virtual int GetParamTracker(int i);                            // 41
  virtual int GetParamMesh(int i);                               // 42
  virtual void SetParamInt(int i, int v);                        // 43
  virtual void SetParamDouble(int i, double v);                  // 44
  virtual void SetParamKey(int i, int f, double v);              // 45
  virtual void DeleteParamKeys(int i, int f, int mode);          // 46
  virtual void SetParamString(int i, const char* s);             // 47
  virtual void SetParamObject(int i, const ObjRef* obj);         // 48
  virtual void SetParamTracker(int i, const int* trk);           // 49
  virtual void SetParamMesh(int i, const int* mesh);             // 50
  virtual int TrackerListCount();                                // 51
  virtual int GetTrackerListItem(int i);                         // 52
  virtual bool IsInTrackerList(const int* trk);                  // 53
  virtual void SetInTrackerList(const int* trk, bool on);        // 54
  virtual void ClearTrackerList();                               // 55

#define QM_PHASE_PURE_SLOT(slot, result, name, args) virtual result name args = 0;
  QM_PHASE_SCENE_SLOTS_A(QM_PHASE_PURE_SLOT)
  // Channel groups the phase alters itself (1 shot stereo values, 2 shot
  // stereo weights, 4 soft-lock weights, 8 distance constraint).
  virtual int GetOverrideFlags(double* out, const int* frames, int count, int flags, int table,
                               int row, int field) {
    return 0;
  }  // 102
  QM_PHASE_SCENE_READS_B1(QM_PHASE_PURE_SLOT)
  QM_PHASE_SCENE_WRITES_B1(QM_PHASE_PURE_SLOT)
  QM_PHASE_SCENE_READS_B2(QM_PHASE_PURE_SLOT)
  QM_PHASE_SCENE_WRITES_B2(QM_PHASE_PURE_SLOT)
  // Moves the object by the transform and scale through the phase, with
  // everything whose coordinates depend on it (applytransform.cpp). mode
  // bits: low bits 0 world, 1 relative to the pose at f, 2 paths left
  // alone; 0x1000 the stereo partner is not visited.
  virtual void ApplyObjectTransform(const ObjRef* obj, int f, const Transform* xf, int mode,
                                    double scale);  // 199
  // The one other object owning the stereo opposites of obj's trackers;
  // -1 when none has one, or when they lie in two or more objects.
  virtual ObjRef GetOppositeObject(const ObjRef* obj);  // 200
  // The path and FOV filters by the object's filter settings (pathfilter.cpp);
  // negative bounds are the shot's own. FilterPath smooths the path channels
  // that filter-mode bits 0-5 select and keys every valid frame of the range
  // in the solved path, then runs FilterDistance when bit 7 is set;
  // FilterDistance (bit 7) smooths the distance from the host camera and
  // keys every frame of the range; FilterFOV (bit 6) smooths and keys the
  // field of view. They write through the setters, so a LeafPhase refuses
  // them.
  virtual void FilterPath(const ObjRef* obj, int first, int last);      // 201
  virtual void FilterDistance(const ObjRef* obj, int first, int last);  // 202
  virtual void FilterFOV(const ObjRef* obj, int first, int last);       // 203
  QM_PHASE_SCENE_SLOTS_C(QM_PHASE_PURE_SLOT)
#undef QM_PHASE_PURE_SLOT

  QilScene* scene;
  int row;  // in A_PHASE; -1 for views of the regular scene and kind queries

 protected:
  int Field(int i) const;  // PhzF::ParamBase + i
};

// The camera that hosts the object in the phase's scene (a camera hosts
// itself).
ObjRef PhaseHostCamera(const Phase* phase, const ObjRef* obj);

// Kinds 1..52 (the kind table); any other number gives null. Row -1 (scene
// may be null) makes an object only to ask a kind's constant answers. The
// caller owns the result.
Phase* CreatePhaseOfKind(int kind, QilScene* scene, int row);

// Appends and initialises a phase row of the kind; its row, or -1 (table
// left as it was) when the kind cannot be made.
int NewPhase(QilScene* scene, int kind);

// The phase-graph view's menu of new phases: every kind with a title,
// grouped by category, by title within one, both in byte order.
struct PhaseKindMenuEntry {
  Str title;
  Str category;
  int kind;
};
extern Tab<PhaseKindMenuEntry*> PhaseKindMenu;
void BuildPhaseKindMenu();

// Tests only: a maker for one kind number in place of the kind table's
// (null restores it). The kinds come with their own subsystem.
using PhaseMaker = Phase* (*)(QilScene* scene, int row);
void SetPhaseMakerForTest(int kind, PhaseMaker maker);

// Pushes "missingui" (the table of kinds without parameters) and then every
// kind's table onto ThePhaseParamTables. Called once at start-up, before the
// translations are gathered; later calls do nothing.
void RegisterPhaseParamTables();
