// The phase graph as a whole: rows of the phases table (A_PHASE) named
// across edits by their unique ids, inputs that hold the feeding phases' ids
// (0 unconnected; an id that names no row reads as 0), the root phase (scene
// setting 74) and the phase selection (scene setting 73, ids ascending).
//
// Scene files, merges and scripts can bring in a graph whose inputs form a
// loop. Every walk here is linear and guarded by a visited set, so such a
// graph never recurses without end: the queries treat a loop as "not run"
// and "not feeding", and running a phase on a loop fails with the solver
// message kPhaseLoopMessage.
//
// Every write goes through the scene database into the caller's hold; none
// opens an undo unit. Rows are table rows; phase objects returned belong to
// the caller.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/objaxs.h"

class Phase;
class QilScene;

extern const char kPhaseLoopMessage[];  // "Phase graph has a loop"

// The row whose unique id is `id` (binary search), -1 when none or id 0.
int FindPhaseRow(QilScene* scene, int64_t id);

Phase* GetPhaseObject(QilScene* scene, int row);  // null for a negative row
// A deep copy with a new name and unique id appended; its row.
int DuplicatePhase(QilScene* scene, int row);
// Writes the has-been-run flag only when its truth value differs.
void SetPhaseHasBeenRun(QilScene* scene, int row, bool run);
// Copies what the phase presents into the regular scene, writing only what
// differs (phasestore.cpp).
void StorePhaseResults(QilScene* scene, Phase* phase);
// Removes the phase, its place as root and in the selection, and every
// input naming it (those inputs stay, unconnected; their phases not run).
void DeletePhase(QilScene* scene, int row);
int64_t GetPhaseUniqueID(QilScene* scene, int row);  // 0 for a negative row
int GetRootPhase(QilScene* scene);                   // -1 none
void SetRootPhase(QilScene* scene, int row);         // negative: no root
void SetPhaseSelected(QilScene* scene, int row, bool on);
void ClearPhaseSelection(QilScene* scene);
bool IsPhaseSelected(QilScene* scene, int row);
int GetSelectedPhase(QilScene* scene, int i);  // -1 when that phase is gone
// Clears the row's has-been-run flag, then sets input j (the inputs grow).
void ConnectPhaseInput(QilScene* scene, int row, int j, int64_t id);
// Clears the row's has-been-run flag, then removes input j; later ones move down.
void DisconnectPhaseInput(QilScene* scene, int row, int j);
int GetInputRow(QilScene* scene, int row, int j);  // -1 unconnected or missing
// The feeding phase; a LeafPhase for an unconnected or missing input; null
// only when the feeding row's kind cannot be made.
Phase* GetInputPhase(QilScene* scene, int row, int j);
// The row and every phase upstream have run (a loop upstream: false).
bool IsPhaseChainRun(QilScene* scene, int row);
// The row is the root or feeds it through some chain of inputs.
bool PhaseFeedsRoot(QilScene* scene, int row);
bool PhaseGraphHasCycle(QilScene* scene);
// The rows of the first loop found, in input order (empty when none).
void FindPhaseLoop(QilScene* scene, Tab<int>* rows);
void SetPhaseName(QilScene* scene, int row, const char* name);
Point GetPhasePosition(QilScene* scene, int row);
Point GetPhaseSize(QilScene* scene, int row);
// The first row other than skipRow whose box overlaps the given one (closed
// intervals; negative sizes allowed); -1 none.
int FindOverlappingPhase(QilScene* scene, const Point* pos, const Point* size, int skipRow);
void GetKindTitle(int kind, Str* out);                       // empty for an unknown kind
void GetPhaseDescription(QilScene* scene, int row, Str* out);  // empty when none

// Called while a shot, object or tracker row is deleted (the row still
// present): every phase drops its stored element for it. A non-negative
// row examines only that element, with the row's own unique id; a negative
// one examines every element for `id`.
void ForgetShotInPhases(QilScene* scene, int shot, int64_t id);
void ForgetObjectInPhases(QilScene* scene, const ObjRef* obj, int64_t id);
void ForgetTrackerInPhases(QilScene* scene, const int* trk, int64_t id);

// After a scene was read or merged in: a loop in its phase graph is told to
// the user (a message box naming the phases) and logged; nothing is changed.
// True when there is one.
bool ReportPhaseGraphLoop(QilScene* scene, const char* where);
