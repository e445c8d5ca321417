// A benchmark's synthetic frames and known motion, written out so that
// outside trackers can be run on the very same frames
// (tools/bench/blender-compare). When QM_BENCH_FRAMES_DIR names a folder,
// <folder>/<name>/ receives frame_0001.png ... (16-bit grey, our frame f
// in file f + 1) and truth.json. Writing happens while the frames are made,
// before any timing starts, so what the benchmark measures is unchanged.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct BenchTruth {
  const char* name;  // sub-folder
  // "uniform": every pixel moves by step a frame, so any point is truth;
  // "points": only the listed points are true features.
  const char* kind;
  int width, height, frames;
  double step[2];       // pixels a frame, x right and y down
  int pattern, search;  // our pattern width and search reach, in pixels
  std::vector<std::array<double, 2>> points;  // true positions in frame 0
};

// row(f, y): row y of frame f, width 16-bit grey pixels.
inline void WriteBenchFrames(const BenchTruth& truth, const std::function<const uint16_t*(int f, int y)>& row) {
  const char* root = std::getenv("QM_BENCH_FRAMES_DIR");
  if (!root || !*root) return;
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(root) / truth.name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "Can't make %s: %s\n", dir.c_str(), ec.message().c_str());
    return;
  }
  for (int f = 0; f < truth.frames; ++f) {
    cv::Mat m(truth.height, truth.width, CV_16UC1);
    for (int y = 0; y < truth.height; ++y) {
      const uint16_t* src = row(f, y);
      std::copy(src, src + truth.width, m.ptr<uint16_t>(y));
    }
    char file[32];
    std::snprintf(file, sizeof file, "frame_%04d.png", f + 1);
    if (!cv::imwrite((dir / file).string(), m)) {
      std::fprintf(stderr, "Can't write %s\n", (dir / file).c_str());
      return;
    }
  }
  const fs::path json = dir / "truth.json";
  FILE* out = std::fopen(json.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "Can't write %s\n", json.c_str());
    return;
  }
  std::fprintf(out,
               "{\"name\": \"%s\", \"kind\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %d,\n"
               " \"first_file\": 1, \"step\": [%.17g, %.17g], \"pattern\": %d, \"search\": %d,\n \"points\": [",
               truth.name, truth.kind, truth.width, truth.height, truth.frames, truth.step[0], truth.step[1],
               truth.pattern, truth.search);
  for (size_t i = 0; i < truth.points.size(); ++i)
    std::fprintf(out, "%s[%.17g, %.17g]", i ? ", " : "", truth.points[i][0], truth.points[i][1]);
  std::fprintf(out, "]}\n");
  if (std::fclose(out) != 0) std::fprintf(stderr, "Can't write %s\n", json.c_str());
  else std::fprintf(stderr, "Frames and truth written to %s\n", dir.c_str());
}
