// "Coalesce nearby trackers": finds pairs of trackers of a solved camera or
// moving object where one tracker's 2-D track lies consistently close to
// where the other's solved point projects, and merges each pair into the
// tracker whose track lies on the other's point. Not for 360-VR shots.
#pragma once

#include <mutex>
#include <vector>

#include "tracker/projtable.h"

class QilI;

struct CoalesceSettings {
  double coadist = 3.0;  // hpix
  double sharp = 0.3;
  double thres = 0.9;
  int incl_superv = 0;
  int incl_onlysel = 0;
  int nonoverlap_only = 1;
};

struct CoalescePair {
  double score = 0;
  int tracked = -1;    // candidate whose 2-D track is compared
  int projected = -1;  // candidate whose solved point is projected
};

struct CoalesceNearCandidate {
  int row = -1;  // -1 once absorbed
  double X[3] = {0, 0, 0};
  bool far = false;
  int count = 0;  // valid frames
  int first = 0, last = -1;
};

// Sorts `fresh` by (tracked, projected) and merges it into the sorted
// `total`; an entry with the same two candidates adds its score.
void MergePairLists(std::vector<CoalescePair>* fresh, std::vector<CoalescePair>* total);

class CoalesceState {
public:
  CoalesceState(QilI* scene, int object);

  // The analysis, in this order (Analyse runs all four).
  void BuildProjectionTable();
  void GatherCandidates();
  void FindPairs();
  void FilterPairs();
  void Analyse();

  // The pairs of frame f, appended to `out` (unsorted).
  void FramePairs(int f, std::vector<CoalescePair>* out) const;
  // The trackers the kept pairs would eliminate.
  int CountEliminated() const;
  // Inside the caller's hold: merges the kept pairs and deletes only the
  // absorbed trackers. Returns how many were absorbed.
  int ApplyMerges();
  // The object's trackers deselected, then both trackers of each kept pair.
  void SelectPairs();

  CoalesceSettings settings;
  QilI* scene;
  int object, camera = -1;
  int start = 0, stop = -1;
  ProjectionTable table;
  std::vector<CoalesceNearCandidate> candidates;
  std::vector<CoalescePair> pairs;
  bool examined = false;
  std::recursive_mutex lock;  // guards `pairs` while the frames run
};
