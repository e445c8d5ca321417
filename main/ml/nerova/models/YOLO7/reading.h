// One measurement of one tracked object in one frame, and the smoothed
// estimate a filter keeps in the same form.
#pragma once

#include <vector>

namespace YOLO7 {

// Embeddings of the appearance network have this many values.
inline constexpr size_t kEmbeddingSize = 512;

struct TrackedObjectReading {
  std::vector<float> pos;            // (x, y) in image pixels; at least 2 values
  std::vector<float> scale;          // a size pair (a face: its oval's radii); at least 2 values
  float rot = 0;                     // radians (a face: its oval's angle)
  bool reIdEnabled = false;          // reIdEmbedding was computed; the tracker never reads it
  std::vector<float> reIdEmbedding;  // kEmbeddingSize values, or none
};

}  // namespace YOLO7
