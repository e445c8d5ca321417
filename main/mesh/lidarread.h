// Lidar point clouds from text files (".xyz", ".pts": one point a line,
// x y z, then optionally an intensity and r g b): the state one import
// shares between its sampling, its settings dialog and its reading thread,
// the sampling that estimates the point count and detects colours, and the
// reading itself, which thins, converts axes, packs colours, bounds and
// re-centres the cloud.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"

class ListHdr;
class QilI;

constexpr int kLidarBufferSize = 0x20000;
constexpr int kLidarPatternBits = 2039;
constexpr int kLidarLineMax = 1020;  // bytes of a line kept; longer lines are skipped

struct LidarReadState {
  LidarReadState() = default;
  LidarReadState(const LidarReadState&) = delete;
  LidarReadState& operator=(const LidarReadState&) = delete;
  ~LidarReadState() { Release(); }

  // Sizes the file (open, fstat, close), opens it for reading and makes the
  // buffer. False when any of it fails or the file is empty.
  bool Open(const char* path);
  // Deletes the lists not handed to the scene, closes the file, frees the
  // buffer.
  void Release();

  int mesh = -1;
  int file = -1;
  int64_t fileSize = 0;
  std::atomic<int64_t> position{0};  // bytes read; the dialog's progress
  uint8_t* buffer = nullptr;
  int bufferFill = 0, bufferPos = 0;
  char line[1024] = {};

  double estimatedPoints = 0;
  double budget = 0;        // points wanted
  double keepFraction = 0;  // budget / estimate when thinning, else 0
  int64_t capacity = 0;     // points expected
  bool hasMask = false;
  uint32_t keepMask[64] = {};

  int axisMode = -1;  // 0 Z up, 1 Y up, 2 Y up left-handed, -1 the scene's
  int colorMode = 1;  // 0 "0..255", 1 "Auto", 2 "0..1"
  int recenter = 0;
  int pattern = 0;  // decimation style: 0 random, 1 evenly spread

  int hasColor = 0;
  double colorScale = 1;  // 255 when the colours are fractions
  double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  int applyTransform = 0;

  ListHdr* points = nullptr;  // DT_VECTOR
  ListHdr* colors = nullptr;  // DT_INT, default 0xFF000000; only with colour
  int64_t pointCount = 0;
  double bounds[6] = {};
  double offset[3] = {};
  int64_t nonFinite = 0;  // lines skipped for a nan or an infinity
  int finished = 0;
  int readError = 0;
  int tooMany = 0;  // the points kept would not fit in memory
  // Memory of which the lists may take half; 0 means the machine's.
  int64_t memoryLimit = 0;

  std::atomic<HWND> dialog{nullptr};  // set while the thread runs
  HCURSOR previousCursor = nullptr;
  QilI* scene = nullptr;
  Str fileName;
};

// The mean line length at sample k (0 .. 15) of the file; -1 when the
// sample holds fewer than two line ends, 0 when the read fails. Detects
// colour columns and whether they are fractions.
double SampleLineLength(LidarReadState* state, int k);
// Sixteen samples: file size over the mean of the positive ones, 0 when no
// sample had two line ends.
double EstimateLidarPoints(LidarReadState* state);

// Up to `max` numbers as "%lg %lg ..." reads them from a NUL-ended text: a
// fast path for plain decimals, the C library for the rest (signs, hex,
// nan, infinities, out-of-range exponents). How many were read.
int ScanLidarNumbers(const char* text, double* out, int max);
// 0xFF000000 | B << 16 | G << 8 | R, each channel value × scale limited to
// 0 .. 255 and rounded.
uint32_t PackLidarColor(double r, double g, double b, double scale);
// The 2039-bit decimation pattern of a keep fraction: evenly spread
// (pattern 1) or drawn from the program's generator at a fixed seed (0).
void BuildLidarKeepMask(double fraction, int pattern, uint32_t mask[64]);

// The reading: thinning set-up from the budget and the estimate, the lists,
// the axes, every line of the file, then the re-centring. Touches only the
// state, the scene's axis mode, object hosts and world sizes and its stop
// flag.
void LidarReadPoints(LidarReadState* state);
// The detached thread's body: LidarReadPoints, then the dialog is taken out
// of the state and sent WM_CLOSE.
void* LidarReadThread(void* state);
