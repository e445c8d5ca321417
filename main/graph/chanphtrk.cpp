// The trackers of a phase's subtree: one object's trackers with enable,
// weight and world position as the phase sees them.
#include <vector>

#include "graph/chanobj_pvt.h"
#include "graph/chanphase.h"
#include "graph/chantkfork.h"
#include "graph/chantracker.h"
#include "graph/chantracker_pvt.h"
#include "phase/interface/phase.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Shows one object's trackers with their enable, weight and world position. The group copies the
// object's tracker list when it is made, and asks the phase for each tracker's solve state as the
// child is made. The child keeps that state, and it decides whether position channels exist.
// Weights, positions and the prefix letters come from the phase, while names, visibility and the
// enable track belong to the scene. Edits to a tracker may reach the whole selection, depending on
// whether it is part of it.
PhTrackerFork::PhTrackerFork(GreditCore* context, int phaseRow, int objectRow)
    : ChannelNode(context), phaseRow(phaseRow), objectRow(objectRow) {
  const int n = scene->GetSafeCount(A_OBJ, objectRow, ObjF::Trackers);
  for (int i = 0; i < n; ++i) trackers.Add(scene->GetInt(A_OBJ, objectRow, ObjF::Trackers, i));
}

void PhTrackerFork::GetName(Str* out) {
  RowName(scene, A_OBJ, objectRow, out);
  out->Append(" Trackers");
}

bool PhTrackerFork::ScratchInfo(int*, int* a0, int* a1, int* a2) {
  *a0 = A_OBJ;
  *a1 = objectRow;
  *a2 = ObjF::Trackers;
  return true;
}

ChannelNode* PhTrackerFork::NewChild(int index) {
  if (index < 0 || index >= trackers.Count()) return nullptr;
  const int t = trackers[index];
  PhaseOfRow phase(scene, phaseRow);
  // Without a phase the state is 0, which leaves the tracker with no position channels.
  const int solved = phase ? phase->IsSolved(&t) : 0;
  return new PhChannelTracker(context, phaseRow, t, objectRow, solved);
}

int PhTrackerFork::TkIdx(int tracker) { return TrackerListIndex(trackers, tracker); }

int PhTrackerFork::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }

// ------------------------------------------------------------ the tracker

PhChannelTracker::PhChannelTracker(GreditCore* context, int phaseRow, int trackerRow, int objectRow, int solveState)
    : ChannelNode(context), phaseRow(phaseRow), trackerRow(trackerRow), objectRow(objectRow), solveState(solveState) {}

void PhChannelTracker::GetName(Str* out) { RowName(scene, A_TRACKER, trackerRow, out); }
int PhChannelTracker::SetName(const char* name) { return SetRowName(scene, A_TRACKER, trackerRow, name); }

// Tells the edits below whether to act on the whole selection or on this tracker alone. The
// selected flag counts only for trackers of the active object.
bool PhChannelTracker::SelectedInActive() {
  return objectRow == scene->activeObject.row && TrackerIntField(scene, trackerRow, TrkF::Selected) != 0;
}

void PhChannelTracker::Prefix(Str* out) {
  *out = "[";
  PhaseOfRow phase(scene, phaseRow);
  if (phase) {
    const int t = trackerRow;
    const int locks = phase->GetAxisLocks(&t);
    const bool swapYZ = SceneAxisMode(scene) != 0;
    const int opposite = phase->GetOpposite(&t);
    // An opposite on the same object gives 'l' at distance 0 and 'd' otherwise; one on another
    // object gives 'i'. A negative result means there is none.
    if (opposite >= 0) {
      if (TrackerIntField(scene, opposite, TrkF::Owner) == objectRow)
        out->AppendChar(phase->GetTrackerDist(&t) == 0 ? 'l' : 'd');
      else
        out->AppendChar('i');
    }
    AppendLockLetters(out, locks, swapYZ);
    // Wanting far hides having got it, so at most one of the two letters appears.
    if (phase->GetWantFar(&t))
      out->AppendChar('F');
    else if (phase->GetGotFar(&t))
      out->AppendChar('f');
    if (phase->IsZWT(&t)) out->AppendChar('0');
    if (phase->GetTrackerLockBits(&t)) out->AppendChar('p');
  }
  out->AppendChar(']');
  // Brackets with nothing between them are dropped, which also covers a phase that cannot be made.
  // A tracker with only an opposite at some distance and zero weight shows "[d0]".
  if (out->Len() == 2) out->Empty();
}

int PhChannelTracker::DeleteUnderlying() {
  // A selected tracker of the active object takes the rest of the selection with it.
  DeleteTrackerOrSelection(scene, trackerRow, SelectedInActive());
  return 1;
}

int PhChannelTracker::Flags() {
  // Only trackers of the active object can be selected from here.
  return objectRow == scene->activeObject.row ? kChanComposite | kChanVisible | kChanSelectable | kChanSwatch
                                              : kChanComposite | kChanVisible | kChanSwatch;
}

int PhChannelTracker::GetColor() { return scene->GetNetColor(trackerRow); }

void PhChannelTracker::SetColor(int colour) {
  PhaseOfRow phase(scene, phaseRow);
  // Goes by the phase's selection, not the scene's flag: if this tracker is in it, every tracker
  // the phase lists gets the colour.
  if (phase && phase->IsSelected(&trackerRow)) {
    const int n = phase->SelectedCount();
    for (int i = 0; i < n; ++i) scene->SetColor(phase->GetSelected(i), colour);
    return;
  }
  scene->SetColor(trackerRow, colour);
}

bool PhChannelTracker::IsSelected() {
  PhaseOfRow phase(scene, phaseRow);
  return phase && phase->IsSelected(&trackerRow);
}

bool PhChannelTracker::IsVisible() { return TrackerIntField(scene, trackerRow, TrkF::Show) != 0; }

void PhChannelTracker::SetVisible(bool on) {
  if (SelectedInActive()) {
    // The cached selection may be out of date, so it is refreshed before it is copied.
    if (scene->dirty) scene->RefreshSelection();
    // A change may refresh the cache under the loop.
    const std::vector<int> selected(scene->selected.begin(), scene->selected.end());
    for (int t : selected) scene->SetInt(on ? 1 : 0, A_TRACKER, t, TrkF::Show);
    return;
  }
  // A tracker outside the selection first becomes the only selected one, then is shown or hidden.
  scene->DeselectAll();
  scene->SetSelected(trackerRow, 1);
  scene->SetInt(on ? 1 : 0, A_TRACKER, trackerRow, TrkF::Show);
}

bool PhChannelTracker::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_TRACKER;
  *a1 = trackerRow;
  return true;
}

void PhChannelTracker::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < kTkChannels ? kTrackerValues[value].name : "???";
}

void PhChannelTracker::TrackName(int value, Str* out) {
  *out = value >= 0 && value < kTkChannels ? kTrackerValues[value].track : "???";
}

bool PhChannelTracker::IsChannelPresent(int value) {
  if (value < 0) return false;
  // Numbers past the table are reported present, as in the object node.
  if (value >= kTkChannels) return true;
  if (value <= kTkVSearch || value == kTkWeight) return true;
  // Any nonzero solve state is enough for the position channels to be present.
  if (value >= kTkX && value <= kTkZ) return solveState != 0;
  return false;
}

bool PhChannelTracker::IsTrackUsed(int value) {
  // The position track asks for more than its channels do: state 2 exactly.
  return value == kTkEnable || value == kTkWeight || (value == kTkX && solveState == 2) || value >= kTkChannels;
}

int PhChannelTracker::GetChannelPrimary(int value) {
  return value >= 0 && value < kTkChannels ? kTrackerValues[value].primary : -1;
}
int PhChannelTracker::GetChannelRangeIndex(int value) {
  return value >= 0 && value < kTkChannels ? kTrackerValues[value].range : 0;
}
int PhChannelTracker::GetChannelColorIndex(int value) {
  return value >= 0 && value < kTkChannels ? kTrackerValues[value].colour : 0;
}
int PhChannelTracker::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(0, kTkChannels, value); }

int PhChannelTracker::GetShot() {
  // Looked up on first use and then kept. A result of -1 is not kept, so the next call looks
  // again.
  if (shotRow < 0) shotRow = ObjIntOr(scene, objectRow, ObjF::Shot, -1);
  return shotRow;
}

int PhChannelTracker::GetCompositeColor(int frame) { return TrackerCompositeColor(scene, trackerRow, frame); }

// Enable is the scene's, both here and in the Fetch curve.
bool PhChannelTracker::GetTrackEnable(int, int frame) { return scene->IsEnabled(trackerRow, frame); }

int PhChannelTracker::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(kTkChannels);
  for (int v = 0; v < kTkChannels; ++v) (*out)[v] = nullptr;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase) return CompactChannelData(out);
  const int shot = GetShot();
  const int first = phase->GetShotStart(shot), last = phase->GetShotStop(shot);
  const int start = a > first ? a : first;
  // Both ends count, so a range from 20 to 40 is 21 frames.
  const int count = (b < last ? b : last) - start + 1;
  // Taken from the state stored in the node, so the curves made here match what IsChannelPresent
  // reports.
  const bool world = solveState != 0;
  (*out)[kTkEnable] = NewCurve(this, kTkEnable, "trkena", start, count);
  (*out)[kTkWeight] = NewCurve(this, kTkWeight, "trkwei", start, count);
  if (world) {
    (*out)[kTkX] = NewCurve(this, kTkX, "trkxpos", start, count);
    (*out)[kTkY] = NewCurve(this, kTkY, "trkypos", start, count);
    // The phase view names its Z curve as the Y one.
    (*out)[kTkZ] = NewCurve(this, kTkZ, "trkypos", start, count);
  }
  const int axisMode = world ? SceneAxisMode(scene) : 0;
  const int t = trackerRow;
  // Asked afresh, but it only picks which call reads the position below.
  const int state = phase->IsSolved(&t);
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    (*out)[kTkEnable]->values[i] = scene->IsEnabled(t, f) ? 1.0f : 0.0f;
    (*out)[kTkEnable]->status[i] = 1;
    (*out)[kTkWeight]->values[i] = static_cast<float>(phase->GetTrackerWeightAt(&t, f));
    (*out)[kTkWeight]->status[i] = 1;
    if (!world) continue;
    Vector pos{};
    int status = 0;
    // State 2 has a position for each frame with a status of its own, cut to its low byte; in
    // other states the status is just 1 or 0.
    if (state == 2)
      status = phase->GetFramePos3D(&t, f, &pos) & 0xFF;
    else
      status = phase->GetTrackerWorldPos3D(&t, f, &pos) ? 1 : 0;
    // Without a position the frame's entries stay as NewCurve left them.
    if (status == 0) continue;
    const double p[3] = {pos.x, pos.y, pos.z};
    double shown[3];
    // Converted to the scene's axes, like the paths of the object nodes.
    ToSceneAxes(axisMode, p, shown);
    // Relies on the X, Y and Z channels being numbered in a row.
    for (int c = 0; c < 3; ++c) {
      (*out)[kTkX + c]->values[i] = static_cast<float>(shown[c]);
      (*out)[kTkX + c]->status[i] = static_cast<uint8_t>(status);
    }
  }
  return CompactChannelData(out);
}

int PhChannelTracker::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }
