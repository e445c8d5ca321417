// The solve report's records.
#include "solver/solvereport.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "core/base/errorlog.h"
#include "core/base/localefree.h"
#include "phase/interface/phase.h"
#include "scene/lens/advlens.h"
#include "solver/crank.h"

namespace {

std::mutex gTextLock;
std::string gText;

// Used when no sink is installed. The lock is held for the whole record, so lines from solves on
// different threads can't interleave.
void TextSink(const char* record, const SolveRecordFields& fields) {
  std::lock_guard<std::mutex> hold(gTextLock);
  gText += record;
  gText += ':';
  for (size_t i = 0; i < fields.size(); ++i) {
    gText += i ? ", " : " ";
    gText += fields[i].first + "=" + fields[i].second;
  }
  gText += '\n';
}

// Incremented before use, so the first ID is 1; being atomic, it gives concurrent solves different
// IDs.
std::atomic<uint32_t> gSolveCounter{0};

// Values outside the table, negative ones included, become "Unknown?" instead of indexing past its
// end.
const char* Named(const char* const* names, int count, int v) {
  return v >= 0 && v < count ? names[v] : "Unknown?";
}

// The tables below are indexed directly by the stored setting, so the order of names must follow
// the numbering of the values: kind 2 yields "ObjInWld".
const char* const kModes[] = {"Known", "Fixed", "Zoom", "Guess"};
const char* const kStereo[] = {"no", "Left", "Right"};
const char* const kTypes[] = {"Camera", "ObjInCam", "ObjInWld"};
const char* const kDirections[] = {"Undirected", "Left",     "Right",     "Upwards",
                                   "Downwards",  "Push In", "Pull Back"};
const char* const kSolveModes[] = {"Auto",        "Refine",    "Tripod",     "Ref.Tripod",
                                   "Seed Points", "Seed Path", "Indirectly", "Disabled",
                                   "Stereo",      "Mocap",     "GeoH"};

// Takes the table's length from its type, so a name added to a table extends the accepted range by
// itself.
template <int N>
const char* NameIn(const char* const (&names)[N], int v) {
  return Named(names, N, v);
}

// Collects one record's fields in call order. ReportSolve reuses a single instance for all its
// records.
struct Record {
  SolveRecordFields f;
  void Text(const char* k, const char* v) { f.emplace_back(k, v); }
  void Int(const char* k, int v) { f.emplace_back(k, std::to_string(v)); }
  void YesNo(const char* k, bool v) { Text(k, v ? "yes" : "no"); }
  void Num(const char* k, const char* format, double v) {
    char s[64];
    CFormat(s, sizeof s, format, v);
    Text(k, s);
  }
  // The sink is chosen at each write, so installing one affects the records that follow.
  void Write(const char* name) {
    (SolveRecordSink ? SolveRecordSink : TextSink)(name, f);
    // Without this the next record would begin with the fields of the one just written.
    f.clear();
  }
};

// Needs a lens track with a camera; ReportSolve skips those without one before calling.
void LensRecord(Record& r, uint32_t id, const CrankCamera* lt, int totalIter, double runtime) {
  const char* cam = lt->camTrk->name.Text();
  r.Int("SolveID", static_cast<int>(id));
  r.Text("CameraName", cam);
  r.Text("Mode", NameIn(kModes, lt->lensMode));
  const char* model = AdvLensTypeName(lt->lensModel);
  // A null name can't be turned into a std::string, so it is replaced first.
  r.Text("Model", model ? model : "Unknown?");
  r.Text("Stereo", NameIn(kStereo, lt->stereo));
  r.YesNo("Survey", lt->survey != 0);
  r.YesNo("VR360", lt->isVR != 0);
  r.YesNo("FOVLocks", lt->fovLock != nullptr);
  // Channels are tallied by kind and only nonzero tallies are written. Kinds 1, 1 and 3 give
  // FixedParams=2 and AnimFrmParams=1, with no entry for the other two; a kind outside 0 to 3
  // isn't counted.
  if (lt->advChans.Count() != 0) {
    int byKind[4] = {};
    for (int i = 0; i < lt->advChans.Count(); ++i) {
      const int k = lt->advChans[i]->kind;
      if (k >= 0 && k < 4) ++byKind[k];
    }
    const char* keys[4] = {"KnownParams", "FixedParams", "AnimKeyParams", "AnimFrmParams"};
    for (int k = 0; k < 4; ++k)
      if (byKind[k]) r.Int(keys[k], byKind[k]);
  }
  r.YesNo("AnamorphicDistance", lt->anamDist != nullptr);
  r.YesNo("AnimatedDistortion", lt->lensPerFrame != 0);
  // Pair settings are reported with the left camera only. CameraName then occurs twice in the
  // record, so a sink can't assume that keys are unique.
  if (lt->stereo == CRSTEREO_LEFT) {
    r.Text("CameraName", cam);
    r.Int("Dominance", lt->dominance);
    r.Num("IdentiWeight", "%.10g", lt->identiWeight);
    r.Int("StereoConstraints", lt->stFlagsOr);
    r.YesNo("IODhold", lt->distHold.Count() != 0);
    r.YesNo("Verghold", lt->vergHold.Count() != 0);
  }
  r.Int("TotalIterations", totalIter);
  r.Num("Runtime", "%.10g", runtime);
  r.Write("SolveLens");
}

// Tallies the object's trackers, then writes its settings and totals as one SolveObj record.
void ObjectRecord(Record& r, uint32_t id, Phase* phase, const CrankObject* ot) {
  // The phase the solve ran through knows the error and direction it ended
  // with; without one (a Crank filled by hand) the last measured error.
  const ObjRef self{ot->row};
  const double err = phase ? phase->GetRMSError(&self) : ot->err;
  const int direction = phase ? phase->GetSolveDirection(&self) : 0;
  int counts[9] = {};  // far, seed, locked, distance, pegged, linked, polarized, disabled, filler
  for (int k = 0; k < ot->trk.Count(); ++k) {
    const CrankTracker* pt = ot->trk[k];
    // The tallies overlap: a tracker that is both far and a seed counts in each. A linked tracker,
    // however, goes either to distance (nonzero linkDist) or to linked (zero), not to both.
    counts[0] += pt->isFar != 0;
    counts[1] += pt->seed != 0;
    counts[2] += pt->lockBits != 0;
    counts[3] += pt->link && pt->linkDist != 0;
    counts[4] += pt->pegBits != 0;
    counts[5] += pt->link && pt->linkDist == 0;
    counts[6] += pt->polarity != 0;
    counts[7] += pt->disabled != 0;
    counts[8] += pt->filler != 0;
  }
  r.Int("SolveID", static_cast<int>(id));
  r.Text("ObjectName", ot->name.Text());
  r.Text("Type", NameIn(kTypes, ot->kind));
  // A disabled object reports 0.000, whatever error is still stored for it.
  r.Num("HpixErr", "%.3f", ot->solveMode == kModeDisabled ? 0 : err);
  r.Text("SolveMode", NameIn(kSolveModes, ot->solveMode));
  r.Text("DirSeedMd", NameIn(kDirections, direction));
  r.YesNo("Tripod", ot->rotOnly != 0);
  r.YesNo("Independent", ot->independent != 0);
  r.YesNo("NoFarCvt", ot->farPolicy != 0);
  r.YesNo("PathLocks", ot->lockBits != nullptr);
  r.YesNo("DistanceLocks", ot->distHard != nullptr);
  r.YesNo("FrozenFrames", ot->zwFrm != nullptr);
  r.YesNo("HoldFrames", ot->holdBytes != nullptr);
  r.YesNo("Solved", ot->active != 0);
  // Must stay in the order in which counts is filled above, since key and count are paired by
  // index.
  const char* keys[9] = {"FarTrackers",    "SeedTrackers", "ConstrainedTrk",
                         "TrkDistanceCns", "PeggedTrk",    "LinkedTrk",
                         "PolarizedTrk",   "DisabledTrk",  "FillerTrk"};
  for (int k = 0; k < 9; ++k) r.Int(keys[k], counts[k]);
  r.Int("SolvedTrks", ot->actTrk);
  // Derived from the totals: 40 trackers with 31 solved leave 9 unsolved.
  r.Int("UnsolvedTrks", ot->trk.Count() - ot->actTrk);
  r.Int("SolvedFrms", ot->actFrm);
  r.Int("UnsolvedFrms", ot->nframe - ot->actFrm);
  r.Write("SolveObj");
}

}  // namespace

SolveRecordSinkFn SolveRecordSink = nullptr;

// Runtime and ID are taken once, before the loops, so each lens record of this call carries the
// same values. The ID is used up even if no lens track qualifies.
void ReportSolve(Crank* crnk, Phase* phase) {
  const double runtime =
      static_cast<double>(MonotonicTicks() - crnk->startTime) * CrankTickSeconds();
  const uint32_t id = ++gSolveCounter;
  Record r;
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    const CrankCamera* lt = crnk->lensTracks[c];
    // Skipping a lens track also skips its objects, because they are reported from inside this
    // loop.
    if (!lt->camTrk || lt->camTrk->ignore) continue;
    LensRecord(r, id, lt, crnk->totalIter, runtime);
    for (int o = 0; o < crnk->objTracks.Count(); ++o)
      if (crnk->objTracks[o]->lensTrack == lt) ObjectRecord(r, id, phase, crnk->objTracks[o]);
  }
}

const std::string& SolveReportText() { return gText; }
void ClearSolveReportText() {
  std::lock_guard<std::mutex> hold(gTextLock);
  gText.clear();
}
