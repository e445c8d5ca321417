// Generated shots with erratic trackers for the erratic-tracker search's
// test and benchmark: a synthetic problem's tracks, of which every 20th
// (5 %) jumps by up to 30 pixels on each frame and drifts by 2 pixels a
// frame. The tracks are normalised image positions (-1..1 across the width
// and the height), as the trackers hold them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "solver/tests/synthproblem.h"

struct ErraticShot {
  int width = 0, height = 0, frames = 0;
  // Per track: frame -> (u, v).
  std::vector<std::map<int, std::pair<double, double>>> tracks;
  std::vector<int> erratic;  // track indexes, ascending
};

inline ErraticShot MakeErraticShot(SynthPath path, int frames, int points, uint32_t seed) {
  SynthOptions o;
  o.path = path;
  o.frames = frames;
  o.points = points;
  o.k1 = o.k2 = 0;
  o.noise = 0.3;
  o.seed = seed;
  const SynthProblem p = MakeSynthProblem(o);
  ErraticShot s;
  s.width = o.width;
  s.height = o.height;
  s.frames = frames;
  s.tracks.resize(p.problem.points.size());
  for (size_t t = 19; t < s.tracks.size(); t += 20) s.erratic.push_back(static_cast<int>(t));
  uint32_t r = seed * 2654435761u + 1;
  auto jitter = [&r] {
    r = r * 1664525u + 1013904223u;
    return (r >> 8) / double(1 << 24) - 0.5;
  };
  for (const BundleProblem::Marker& m : p.problem.markers) {
    double x = m.x, y = m.y;
    if ((m.track + 1) % 20 == 0) {
      x += 60 * jitter();
      y += 60 * jitter() + 2.0 * m.image;
    }
    s.tracks[m.track][m.image] = {x / (o.width / 2.0) - 1, y / (o.height / 2.0) - 1};
  }
  return s;
}
