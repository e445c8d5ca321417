// ColorMap: a colour transform read from a LUT file (".cube" and ".1dlut",
// ".3dl", ".csp", ".ilut", ".olut"): up to three per-channel shaper curves
// followed by an optional 3-D table, applied to 16-bit and float pixels.
//
// A map never changes after it is read, so any number of threads may map
// pixels through it at once; only its reference count moves (atomically).
// The list of known maps and the counting rules are ColorMapMgr's.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/str.h"

struct stat;

// One channel's shaper: a piecewise-linear curve through its points, with a
// 65536-entry table of its outputs for the 16-bit mapping.
class ColorMapCurve {
 public:
  // A new curve through the points; null when the lists differ in length,
  // hold fewer than 2 points, describe the identity (0,0)..(1,1), or no
  // segment touches 0..1.
  static ColorMapCurve* Build(const std::vector<double>& xs, const std::vector<double>& ys);
  // The curve at v: the end outputs outside the first and last positions.
  double Eval(double v) const;

  std::vector<double> x, y;  // the points as read
  uint16_t table[65536];     // entry v: the output at v / 65535, times 65535
};

class ColorMap {
 public:
  ColorMap() = default;
  ~ColorMap();
  ColorMap(const ColorMap&) = delete;
  ColorMap& operator=(const ColorMap&) = delete;

  // Reads a LUT file into a new map with reference count 0, or null. The
  // name is the path with nameIsPath, else the file's title, else the file
  // name without folder and extension. A parse error gives its message:
  // into *error when given (the caller shows it), else in a warning box at
  // once; a cube file without a table fails so ("...: no table"). A
  // missing file and an unknown extension fail silently; one that is not a
  // regular file is said as OpenRegularFd says it. What a reader wrapped,
  // left 0 or ignored is said in a line of the error log.
  static ColorMap* LoadFile(const char* path, bool nameIsPath, Str* error = nullptr);
  // The title of a cube-form file from its header (the lines before its
  // table), without reading the table; empty for other kinds, a file
  // without one, or one that does not open.
  static Str FileTitle(const char* path);
  // The same with the file's stat, for a list of the files: false when it
  // is not a regular file that opens (said, as OpenRegularFd says it). The
  // header is read within its first 64 kB.
  static bool ReadHeader(const char* path, struct stat* st, Str* title);
  // Gives back one reference; destroys the map at 0. The count left.
  static int Release(ColorMap* map);
  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

  // Both cube tables for the sizes stored, zero-filled; the limits become
  // size - 1 per axis.
  void AllocCube();
  // Stores one file point at the fill cursor and advances it; points past
  // the last cell start again at cell (0, 0, 0).
  void AddCubePoint(const float point[3]);
  // An ".ilut" (16384 lines) or ".olut" (4096 lines) list of "r,g,b"
  // integers into the three shaper curves; false with *error set when the
  // count of such lines is not the expected one.
  bool ReadLutList(const char* path, bool isOutputList, Str* error);

  // count pixels of four uint16 (red, green, blue, fourth); out may be in.
  // Without a table the fourth output word is left as it was; with one it
  // becomes 0.
  void Apply16(const uint16_t* in, uint16_t* out, int count) const;
  // count pixels of three floats (red, green, blue); out may be in. A NaN
  // counts as 0.
  void ApplyFloat(const float* in, float* out, int count) const;

  bool HasCurves() const { return curves[0] || curves[1] || curves[2]; }
  // The cell of indices (r, g, b); red is the slowest axis in memory.
  size_t CellOf(int r, int g, int b) const { return (static_cast<size_t>(r) * nG + g) * nB + b; }

  std::atomic<int32_t> refCount{0};
  Str name;             // the key shots and lists use
  Str title;            // the file's TITLE; empty when none
  Str path;
  uint64_t modTime = 0;  // 100-ns ticks since 1601; 0 for a placeholder not read yet
  int32_t nR = 0, nG = 0, nB = 0;
  uint16_t* cube16 = nullptr;  // 4 words a cell, the fourth 0; null without a table
  float* cubeF = nullptr;      // 3 floats a cell
  int32_t blueFastest = 0;     // fill order of the file: 1 for .3dl
  int32_t limits[3] = {0, 0, 0};
  ColorMapCurve* curves[3] = {nullptr, nullptr, nullptr};
  int32_t cursor[3] = {0, 0, 0};  // r, g, b of the next file point
};

// Reads exactly `expected` blank-separated finite numbers from text into
// list (cleared first; it keeps every number read up to a failure). False
// for a bad token, a non-finite number or another count.
bool ParseNumberList(const char* text, int expected, std::vector<double>* list);

// The warning box of a colour-map file's error (caption "Quillmere").
void ShowColorMapError(const char* text);
