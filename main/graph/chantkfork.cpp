// The tracker forks: see the header.
#include "graph/chantkfork.h"

#include <vector>

#include "graph/chantracker.h"
#include "graph/errorcurve.h"
#include "graph/keylist.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Builds the tracker lists behind two group nodes and measures the summary curves of the active
// one. Both constructors take a snapshot of tracker rows, NewChild turns an index in that list
// into a ChannelTracker, and TkIdx goes the other way through TrackerListIndex.
// ActTrackerFork::Fetch counts near, far and solved trackers per frame of the active shot from
// their stored track records, then has the context's errorCurve fill the two error curves. The
// value table is indexed by the kTf numbers, so its rows must keep that order.
struct ForkValue {
  const char* name;
  const char* id;
  int colour;
  int range;
};
const ForkValue kForkValues[kTfChannels] = {
    {"#Normal", "tfnrmc", 182, 27}, {"#Far", "tffarc", 183, 27}, {"#Solved", "tfslvc", 370, 27},
    {"RMS Error", "tfrmse", 359, 4}, {"Max Error", "tfmaxe", 360, 4},
};

// A field that is not stored as an int reads as 0, so Fetch can test tracker flags without
// checking their type first.
int Int(QilI* scene, int table, int row, int field) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : 0;
}

}  // namespace

int TrackerListIndex(const Tab<int>& list, int tracker) {
  // A list where row t stands at index t answers without a scan. In {0, 1, 2, 5}, tracker 2 is
  // found here at once, while 5 lies past the end and the loop finds it at index 3.
  if (tracker >= 0 && tracker < list.Count() && list[tracker] == tracker) return tracker;
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == tracker) return i;
  return -1;
}

// ------------------------------------------------------------ ActTrackerFork

ActTrackerFork::ActTrackerFork(GreditCore* context, int sortMode, int selectedOnly)
    : ChannelNode(context), sortMode(sortMode), selectedOnly(selectedOnly) {
  int object = -1;
  scene->SortForDisplay(&trackers, &object, sortMode, selectedOnly ? 1 : 0);
  // Read once, like the list. Fetch and IsChannelPresent both go by this copy, so they agree on
  // the solved and error channels for as long as the node lives.
  hasSolvedPath = scene->GetSafeCount(A_OBJ, scene->activeObject.row, ObjF::SolvedPath) > 0;
}

void ActTrackerFork::GetName(Str* out) { *out = selectedOnly ? "Selected Trackers" : "Active Trackers"; }

bool ActTrackerFork::ScratchInfo(int* kind, int* a0, int*, int*) {
  *kind = 254;
  *a0 = A_TRACKER;
  return true;
}

ChannelNode* ActTrackerFork::NewChild(int index) {
  return new ChannelTracker(context, trackers[index], scene->activeObject.row);
}

int ActTrackerFork::TkIdx(int tracker) { return TrackerListIndex(trackers, tracker); }
int ActTrackerFork::GetShot() { return scene->activeShot; }

void ActTrackerFork::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < kTfChannels ? kForkValues[value].name : "???";
}

bool ActTrackerFork::IsChannelPresent(int value) {
  if (value == kTfNormal || value == kTfFar) return trackers.Count() > 0;
  return value > kTfFar && value < kTfChannels && hasSolvedPath;
}

int ActTrackerFork::GetChannelColorIndex(int value) {
  return value >= 0 && value < kTfChannels ? kForkValues[value].colour : 0;
}

int ActTrackerFork::GetChannelRangeIndex(int value) {
  return value >= 0 && value < kTfChannels ? kForkValues[value].range : 0;
}

int ActTrackerFork::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(11, kTfChannels, value);
}

int ActTrackerFork::Fetch(int first, int last, Tab<ChannelData*>* out) {
  out->SetCount(kTfChannels);
  for (int i = 0; i < kTfChannels; ++i) (*out)[i] = nullptr;
  // kTfSolved is 2, so without a solved path just the near and far curves are made and slots 2 to
  // 4 stay null.
  const int made = hasSolvedPath ? kTfChannels : kTfSolved;
  for (int v = 0; v < made; ++v) (*out)[v] = NewChannelData(this, v, kForkValues[v].id);

  const int shot = GetShot();
  const int shotStart = scene->GetInt(A_SHOT, shot, ShotF::Start);
  const int shotStop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  firstFrame = shotStart;
  lastFrame = shotStop;
  const int start = first > shotStart ? first : shotStart;
  // One frame past the request is included where the shot has it: in a shot from 0 to 100, a
  // request for 10 to 20 gives start 10, end 21 and 12 samples.
  const int end = last + 1 < shotStop ? last + 1 : shotStop;
  for (int v = 0; v < made; ++v) (*out)[v]->Size(start, end - start + 1);
  if (end < start) return CompactChannelData(out);

  // The counters are indexed by absolute frame, not by distance from start, hence shotStop + 1
  // entries.
  const int frames = shotStop + 1 > 0 ? shotStop + 1 : 0;
  std::vector<int> nearCount(frames, 0), farCount(frames, 0), solvedCount(frames, 0);
  Tab<int> ranges;
  for (int t : trackers) {
    if (Int(scene, A_TRACKER, t, TrkF::ZeroWeighted)) continue;
    const int solved = Int(scene, A_TRACKER, t, TrkF::SolveState) != 0 ? 1 : 0;
    // A solved tracker is classed by IsFar, an unsolved one by FarRequest.
    const bool isFar = Int(scene, A_TRACKER, t, solved ? TrkF::IsFar : TrkF::FarRequest) != 0;
    const int n = scene->GetSafeCount(A_TRACKER, t, TrkF::Track);
    if (n == 0) continue;
    const TrackerHist* rec =
        static_cast<const TrackerHist*>(scene->GetElemPtr(DT_TRACKERHIST, sizeof(TrackerHist), A_TRACKER, t, TrkF::Track, 0));
    auto valid = [&](int j) { return j >= 0 && j < n && (rec[j].flags & kTrkValid); };
    scene->GetEnabledRanges(t, start, n - 1 < end + 1 ? n - 1 : end + 1, &ranges);
    for (int i = 0; i + 1 < ranges.Count(); i += 2) {
      const int from = ranges[i];
      // to also serves as an index into the counters, whose last entry is shotStop.
      const int to = ranges[i + 1] < shotStop ? ranges[i + 1] : shotStop;
      for (int j = from < 0 ? 0 : from; j < to; ++j) {
        if (!valid(j)) continue;
        // Near and far counts need the next frame to be valid too. A track valid on 5, 6 and 7, in
        // a range that runs beyond 7, counts here on 5 and 6, while solvedCount also takes 7.
        if (valid(j + 1)) ++(isFar ? farCount : nearCount)[j];
        solvedCount[j] += solved;
      }
      if (to >= from && to >= 0) solvedCount[to] += solved;
    }
  }
  Tab<int> runs, hold;
  scene->GetObjHoldFrames(scene->activeObject, shotStart, shotStop, &runs, &hold);

  for (int m = start; m <= end; ++m) {
    const int i = m - start;
    // A hold frame zeroes the near count alone. The list may end before the shot does, and frames
    // beyond it count as not held.
    const bool held = m < hold.Count() && hold[m];
    const float values[3] = {held ? 0.0f : static_cast<float>(nearCount[m]), static_cast<float>(farCount[m]),
                             static_cast<float>(solvedCount[m])};
    for (int v = 0; v < made && v < 3; ++v) {
      (*out)[v]->values[i] = values[v];
      (*out)[v]->status[i] = 1;
    }
  }
  // The last frame has no next frame to pair with.
  if (start != end && end == shotStop)
    for (int v : {kTfNormal, kTfFar}) {
      // The copy reads the entry before the last one, which exists because start != end. Both
      // curves are made with or without a solved path.
      ChannelData* d = (*out)[v];
      d->values[end - start] = d->values[end - start - 1];
    }
  // Error curves are filled for spans of up to nine frames, or when their channel is drawn;
  // otherwise they keep what Size left in them.
  if (hasSolvedPath && context->errorCurve) {
    const int object = scene->activeObject.row;
    if (end - start <= 8 || IsChannelDrawn(context->index, kTfRmsError))
      context->errorCurve->SetData(object, start, end, selectedOnly, 0, (*out)[kTfRmsError]);
    if (end - start <= 8 || IsChannelDrawn(context->index, kTfMaxError))
      context->errorCurve->SetData(object, start, end, selectedOnly, 1, (*out)[kTfMaxError]);
  }
  return CompactChannelData(out);
}

// ------------------------------------------------------------ TrackerFork

TrackerFork::TrackerFork(GreditCore* context, int objectRow) : ChannelNode(context), objectRow(objectRow) {
  const int n = scene->GetSafeCount(A_OBJ, objectRow, ObjF::Trackers);
  for (int i = 0; i < n; ++i) trackers.Add(scene->GetInt(A_OBJ, objectRow, ObjF::Trackers, i));
}

void TrackerFork::GetName(Str* out) {
  // Emptied first, because an object without a string name adds nothing before the suffix.
  out->Empty();
  if (scene->GetSafeType(A_OBJ, objectRow, ObjF::Name) == DT_STR) scene->GetString(out, A_OBJ, objectRow, ObjF::Name);
  out->Append(" Trackers");
}

bool TrackerFork::ScratchInfo(int*, int* a0, int* a1, int* a2) {
  *a0 = A_OBJ;
  *a1 = objectRow;
  *a2 = ObjF::Trackers;
  return true;
}

ChannelNode* TrackerFork::NewChild(int index) { return new ChannelTracker(context, trackers[index], objectRow); }

int TrackerFork::TkIdx(int tracker) { return TrackerListIndex(trackers, tracker); }
