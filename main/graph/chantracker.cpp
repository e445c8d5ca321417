// The tracker channel node: its value table, status letters, colours and
// toggles. Sampling and editing are in chantrkedit.cpp.
#include "graph/chantracker.h"

#include <vector>

#include "graph/chantkpart.h"
#include "graph/chantracker_pvt.h"
#include "graph/keylist.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"

// Describes one tracker as a channel node: names, colours and groups come from a table indexed by
// the value number, and which channels exist comes from flags read from the scene once, in the
// constructor. Selection, lock, visibility and enable are read live from the tracker row. Changes
// to colour, enable, visibility and lock go through ForSelection, which chooses between the whole
// selection and this one tracker. The table rows must stay in the order of the kTk values, and the
// last column holds the first value of a group, so V. Size (2) points to U. Size (1).
const TrackerValue kTrackerValues[kTkChannels] = {
    {"Enable", "Enable", "trkena", 123, 0, -1},
    {"U. Size", "Size", "trkusize", 302, 36, 1},
    {"V. Size", "Size", "trkvsize", 303, 36, 1},
    {"U. Search", "Search", "trkusrch", 300, 35, 3},
    {"V. Search", "Search", "trkvsrch", 301, 35, 3},
    {"U. Vel", "U. Vel", "trkuvel", 124, 2, -1},
    {"V. Vel", "V. Vel", "trkvvel", 125, 2, -1},
    {"FOM", "FOM", "trkfom", 126, 3, -1},
    {"U. Pos", "Image Pos", "trkupos", 127, 1, 8},
    {"V. Pos", "Image Pos", "trkvpos", 128, 1, 8},
    {"Error", "Error", "trkerr", 129, 4, -1},
    {"Weight", "Weight", "trkwei", 209, 3, -1},
    {"Is Offset", "Is Offset", "trkenoff", 299, 0, -1},
    {"U. Offset", "Offset", "trkuoff", 214, 32, 13},
    {"V. Offset", "Offset", "trkvoff", 215, 32, 13},
    {"X", "World Pos", "trkxpos", 130, 5, 15},
    {"Y", "World Pos", "trkypos", 131, 5, 15},
    // The Z record follows the pattern of X and Y.
    {"Z", "World Pos", "trkzpos", 132, 5, 15},
    {"Red Illum", "Red Illum", "trkr", 333, 17, -1},
    {"Green Illum", "Green Illum", "trkg", 334, 17, -1},
    {"Blue Illum", "Blue Illum", "trkb", 335, 17, -1},
    {"Hand Animated", "Hand Animated", "handanim", 343, 0, -1},
};

// A missing datum and a stored 0 give the same result, so a caller for which 0 is a real row
// number must test the type itself, as Prefix does for Opposite.
int TrackerIntField(QilI* scene, int t, int field) {
  return scene->GetSafeType(A_TRACKER, t, field) == DT_INT ? scene->GetInt(A_TRACKER, t, field) : 0;
}

// The cursor is attached only after the type test, so chan may be used only while ok is true.
bool TrackerKeyChan::Bind(QilI* scene, int dims, int t, int field) {
  ok = scene->GetSafeType(A_TRACKER, t, field) == DT_LIS;
  if (ok) chan.Attach(scene, dims, A_TRACKER, t, field);
  return ok;
}

namespace {

int KeyCountOf(QilI* scene, int t, int field) {
  TrackerKeyChan c;
  return c.Bind(scene, 1, t, field) ? c.chan.KeyCount() : 0;
}

}  // namespace

ChannelTracker::ChannelTracker(GreditCore* context, int trackerRow, int objectRow)
    : ChannelNode(context), trackerRow(trackerRow), objectRow(objectRow) {
  const int t = trackerRow;
  solveState = TrackerIntField(scene, t, TrkF::SolveState);
  // An object that is its own Host does not count as moving. In solveState 1 this decides
  // hasWorldPath; solveState 2 has a path regardless.
  const bool moving = scene->GetInt(A_OBJ, objectRow, ObjF::Host) != objectRow;
  hasWorldPath = solveState == 2 || (solveState == 1 && moving);
  hasOffset = scene->GetSafeCount(A_TRACKER, t, TrkF::OffsetActive) > 0;
  TrackerKeyChan weight;
  // A lone key that evaluates to 1 counts as no weight and keeps the channel hidden. One key of
  // 0.5 shows it, and so do two keys whatever their values.
  if (weight.Bind(scene, 1, t, TrkF::Weight))
    hasWeight = weight.chan.KeyCount() > 1 || weight.chan.Eval1(0) != 1;
  hasSize = KeyCountOf(scene, t, TrkF::SizeWH) > 0;
  hasSearch = KeyCountOf(scene, t, TrkF::Search) > 0;
  hasIllum = KeyCountOf(scene, t, TrkF::IllumR) > 0 || KeyCountOf(scene, t, TrkF::IllumG) > 0 ||
             KeyCountOf(scene, t, TrkF::IllumB) > 0;
}

void ChannelTracker::GetName(Str* out) {
  out->Empty();
  if (scene->GetSafeType(A_TRACKER, trackerRow, TrkF::Name) == DT_STR)
    scene->GetString(out, A_TRACKER, trackerRow, TrkF::Name);
}

int ChannelTracker::SetName(const char* name) {
  if (name) scene->SetString(name, A_TRACKER, trackerRow, TrkF::Name);
  return 1;
}

// Adds the letters in a fixed order between brackets. On a tracker with nothing else to report,
// locks 5 (bits 1 and 4) gives [xz], or [xy] when the axes are swapped.
void ChannelTracker::Prefix(Str* out) {
  const int t = trackerRow;
  *out = "[";
  if (TrackerIntField(scene, t, TrkF::Kind) == 4)
    out->AppendChar(TrackerIntField(scene, t, TrkF::PlanarFirst) & 1 ? '3' : '2');
  const int partner = TrackerIntField(scene, t, TrkF::Opposite);
  // The type is tested as well because TrackerIntField turns a missing field into 0, which would
  // otherwise pass for a partner in row 0.
  if (scene->GetSafeType(A_TRACKER, t, TrkF::Opposite) == DT_INT && partner >= 0) {
    // A partner on another object gives i. On the same object a Dist of exactly 0 gives l and
    // another distance gives d.
    if (scene->GetInt(A_TRACKER, partner, TrkF::Owner) != objectRow)
      out->AppendChar('i');
    else
      out->AppendChar(scene->GetDouble(A_TRACKER, t, TrkF::Dist) == 0 ? 'l' : 'd');
  }
  const int locks = TrackerIntField(scene, t, TrkF::AxisLocks);
  AppendLockLetters(out, locks, scene->GetInt(A_SCENE, ScnF::AxisMode) != 0);
  // A far request hides the plain far state, so F and f do not appear together.
  if (TrackerIntField(scene, t, TrkF::FarRequest))
    out->AppendChar('F');
  else if (TrackerIntField(scene, t, TrkF::IsFar))
    out->AppendChar('f');
  if (TrackerIntField(scene, t, TrkF::ZeroWeighted)) out->AppendChar('0');
  if (locks & 0x10) out->AppendChar('p');
  out->AppendChar(']');
  // Length 2 means that just the two brackets were written, so a tracker without status gets no
  // prefix.
  if (out->Len() == 2) out->Empty();
}

void AppendLockLetters(Str* out, int locks, bool swapYZ) {
  if (locks & 1) out->AppendChar('x');
  if (locks & 2) out->AppendChar(swapYZ ? 'z' : 'y');
  if (locks & 4) out->AppendChar(swapYZ ? 'y' : 'z');
}

bool ChannelTracker::OfActiveObject() { return objectRow == scene->activeObject.row; }

void DeleteTrackerOrSelection(QilI* scene, int t, bool wholeSelection) {
  if (wholeSelection) {
    DeleteTrackers(scene, nullptr);
    return;
  }
  Tab<int> one;
  one.Add(t);
  DeleteTrackers(scene, &one);
}

// Deleting one of three selected trackers of the active object deletes all three; an unselected
// one goes alone and leaves the selection's trackers in place.
int ChannelTracker::DeleteUnderlying() {
  DeleteTrackerOrSelection(scene, trackerRow,
                           OfActiveObject() && TrackerIntField(scene, trackerRow, TrkF::Selected));
  return 1;
}

// The two values differ in bit 2 alone, which is set for trackers of the active object.
int ChannelTracker::Flags() { return OfActiveObject() ? 0x1005F : 0x1005D; }

int ChannelTracker::GetColor() { return scene->GetNetColor(trackerRow); }

template <typename Change>
void ChannelTracker::ForSelection(Change change) {
  if (OfActiveObject() && TrackerIntField(scene, trackerRow, TrkF::Selected)) {
    // The selection list may be out of date while dirty is set, so it is rebuilt before it is
    // copied.
    if (scene->dirty) scene->RefreshSelection();
    // A change may refresh the cache under the loop.
    const std::vector<int> selected(scene->selected.begin(), scene->selected.end());
    for (int t : selected) change(t);
    return;
  }
  scene->DeselectAll();
  scene->SetSelected(trackerRow, 1);
  change(trackerRow);
}

void ChannelTracker::SetColor(int colour) {
  ForSelection([&](int t) { scene->SetColor(t, colour); });
}

bool ChannelTracker::IsSelected() {
  return OfActiveObject() && TrackerIntField(scene, trackerRow, TrkF::Selected) != 0;
}

void ChannelTracker::SetSelected(bool on, bool keepOthers) {
  // For a tracker of another object nothing happens, and the current selection survives even when
  // keepOthers is false.
  if (!OfActiveObject()) return;
  if (!keepOthers) scene->DeselectAll();
  scene->SetSelected(trackerRow, on ? 1 : 0);
}

bool ChannelTracker::IsEnabled(int frame) { return InRange(frame) && scene->IsEnabled(trackerRow, frame); }

void ChannelTracker::SetEnable(int frame, bool on) {
  if (!InRange(frame)) return;
  ForSelection([&](int t) { scene->SetEnable(t, frame, on); });
}

bool ChannelTracker::IsVisible() { return TrackerIntField(scene, trackerRow, TrkF::Show) != 0; }

void ChannelTracker::SetVisible(bool on) {
  ForSelection([&](int t) { scene->SetInt(on ? 1 : 0, A_TRACKER, t, TrkF::Show); });
}

bool ChannelTracker::IsLocked() { return TrackerIntField(scene, trackerRow, TrkF::IsDone) != 0; }

void ChannelTracker::SetLocked(bool on) {
  ForSelection([&](int t) { scene->SetDone(t, on ? 1 : 0); });
}

// The kind and the third number are left untouched, so a caller has to preset them, as
// ChildFromSubChan does with 255 and -1.
bool ChannelTracker::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_TRACKER;
  *a1 = trackerRow;
  return true;
}

int ChannelTracker::NChild() { return TrackerPartCount(scene, trackerRow); }
ChannelNode* ChannelTracker::NewChild(int index) {
  return NewTrackerPart(context, scene, trackerRow, GetShot(), index);
}

ChannelNode* ChannelTracker::ChildFromSubChan(int kind) {
  for (int i = 0; i < NChild(); ++i) {
    ChannelNode* c = Child(i);
    int k = 255, a0 = -1, a1 = -1, a2 = -1;
    // The comma drops ScratchInfo's result and the kind alone decides; a child that leaves k alone
    // is compared as 255.
    if (c && (c->ScratchInfo(&k, &a0, &a1, &a2), k == kind)) return c;
  }
  return nullptr;
}

void ChannelTracker::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < kTkChannels ? kTrackerValues[value].name : "???";
}

void ChannelTracker::TrackName(int value, Str* out) {
  *out = value >= 0 && value < kTkChannels ? kTrackerValues[value].track : "???";
}

bool ChannelTracker::IsChannelPresent(int value) {
  switch (value) {
    case kTkUSize:
    case kTkVSize:
      return hasSize;
    case kTkUSearch:
    case kTkVSearch:
      return hasSearch;
    case kTkError:
      return solveState != 0;
    case kTkWeight:
      return hasWeight;
    case kTkIsOffset:
    case kTkUOffset:
    case kTkVOffset:
      return hasOffset;
    case kTkX:
    case kTkY:
    case kTkZ:
      return hasWorldPath;
    case kTkRed:
    case kTkGreen:
    case kTkBlue:
      return hasIllum;
    // Enable, velocities, figure of merit, position and hand animation end here and are present
    // for every tracker; numbers outside the table are not.
    default:
      return value >= 0 && value < kTkChannels;
  }
}

// FetchKeys makes its lists under the same conditions, so the two must change together. The V half
// of a pair is not a track, because its keys are listed under the U value.
bool ChannelTracker::IsTrackUsed(int value) {
  switch (value) {
    case kTkEnable:
    case kTkUPos:
    case kTkHandAnim:
      return true;
    case kTkUSize:
      return hasSize;
    case kTkUSearch:
      return hasSearch;
    case kTkWeight:
      return hasWeight;
    case kTkIsOffset:
    case kTkUOffset:
      return hasOffset;
    // Stricter than IsChannelPresent: a moving object's tracker in solveState 1 has X, Y and Z
    // curves but no key row for them.
    case kTkX:
      return solveState == 2;
    case kTkRed:
    case kTkGreen:
    case kTkBlue:
      return hasIllum;
    default:
      return false;
  }
}

int ChannelTracker::GetChannelPrimary(int value) {
  return value >= 0 && value < kTkChannels ? kTrackerValues[value].primary : -1;
}

// Values 5, 6, 7, 10, 12, 13, 14.
int ChannelTracker::DefaultChannelDrawn() { return 0x74E0; }

// A spike in a velocity curve is passed on to the position value: 5 becomes 8 and 6 becomes 9.
// Other values stay as they are.
bool ChannelTracker::GlitchMap(int value, ChannelNode** node, int* valueOut) {
  *node = this;
  *valueOut = value == kTkUVel ? kTkUPos : value == kTkVVel ? kTkVPos : value;
  return true;
}

int ChannelTracker::GetChannelRangeIndex(int value) {
  return value >= 0 && value < kTkChannels ? kTrackerValues[value].range : 0;
}

int ChannelTracker::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(0, kTkChannels, value);
}

int ChannelTracker::GetChannelColorIndex(int value) {
  return value >= 0 && value < kTkChannels ? kTrackerValues[value].colour : 0;
}

int ChannelTracker::GetShot() {
  // Read on first use and kept, so this node does not notice if the object's shot row changes
  // later.
  if (shotRow < 0) shotRow = scene->GetInt(A_OBJ, objectRow, ObjF::Shot);
  return shotRow;
}

bool ChannelTracker::GetTrackEnable(int, int frame) { return scene->IsEnabled(trackerRow, frame); }

// A BlipSource of 0 or more gives 0 whatever the Direction; below that a nonzero Direction gives
// -1 and zero gives 1.
int ChannelTracker::KeyDirection() {
  if (TrackerIntField(scene, trackerRow, TrkF::BlipSource) >= 0) return 0;
  return TrackerIntField(scene, trackerRow, TrkF::Direction) ? -1 : 1;
}

int ChannelTracker::GetCompositeColor(int frame) { return TrackerCompositeColor(scene, trackerRow, frame); }

int TrackerCompositeColor(QilI* scene, int trackerRow, int frame) {
  double u, v;
  int f = TrackHistoryAt(scene, trackerRow, frame, &u, &v, nullptr);
  if (scene->IsEnabled(trackerRow, frame)) f |= kTrkEnabled;
  // The order sets the priority: a frame both jumped and valid gives 31, not 29. Without a valid
  // result, an enabled frame gives 30 if visited and 33 if not.
  if (f & kTrkJumped) return 31;
  if (f & kTrkAtEdge) return 32;
  if (f & kTrkValid) return 29;
  if ((f & kTrkVisited) && (f & kTrkEnabled)) return 30;
  if (f & kTrkEnabled) return 33;
  return -1;
}
