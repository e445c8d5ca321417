// Training material from a scene: patches cut around the keyed positions of
// well-solved pattern trackers out of the frames already in the RAM cache,
// written with the tracker geometry into one "ann" training file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/tab.h"
#include "ml/trainingfile.h"

class QilI;

class TrainingCapture {
public:
  // The patches one tracker contributes, in key (frame) order.
  struct TrackerPatches {
    int tracker = -1;
    int shot = -1;
    std::vector<TrainingPatch> patches;  // rows filled only while writing
  };

  void Init(QilI* scene);
  // 1 a file written (the folder becomes the file's path), 0 nothing to
  // write, -1 when the file cannot be made or written. The folder is made
  // (one level) when missing; the file is "ann<scene id in hex>.ann".
  int Save(std::string* folder);
  void Free();

  // The patches the scene offers before the size control (Save's first
  // step), for inspection.
  void Collect();
  // Thins the collected patches until the file would be at most 4 MiB.
  void LimitSize();
  // The estimated file size of what is collected.
  int64_t EstimatedBytes() const;
  const std::vector<TrackerPatches>& Trackers() const { return trackers; }

private:
  void CollectShot(int shot);
  bool WritePatchRows(int shot, int frame, std::vector<TrainingPatch>* out);

  QilI* scene = nullptr;
  int shots = 0;
  std::vector<TrackerPatches> trackers;
  std::vector<Tab<uint8_t>> cached;  // per shot: the frames in the RAM cache
  double carry = 0;  // fractional keeps carried between thinning decisions
};

// "SaveANN": the written file's path, the folder unchanged when there was
// nothing to write, empty on failure.
std::string SaveTrainingData(QilI* scene, const char* folder);
