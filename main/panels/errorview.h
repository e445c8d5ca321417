// The error strip ("ErrorView"), 12 pixels high under the main window's
// views: along the playback range, how well the selection is solved (the
// selected trackers' errors, an object's RMS, one unsolved tracker's figure
// of merit, a hierarchy object's own error) or, before a solve, how many
// trackers are usable at each frame. A number beside the bars gives the
// overall value or the current frame's count; clicks and drags in the bars
// scrub the current frame with prefetching held off. Main thread only,
// apart from the per-frame tasks the build runs on the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;

// The data behind the strip; rebuilt when the scene, the object, the
// trackers or the range change.
struct ErrorViewer {
  QilI* qi = nullptr;
  int64_t sceneId = 0, objectId = 0;
  int changeCount = 0;
  Tab<int> trackers;
  int geoObject = -1;
  int width = 0, height = 0;
  double aspect = 1;
  int fomMode = 0, countMode = 0, geoMode = 0, rmsMode = 0;
  int valid = 0;
  int first = 0, last = 0, count = 0;
  std::vector<double> maxima, sums;
  std::vector<int> samples;
  double overallMax = 0, overallRms = 0, scale = 0, objectRms = 0, shown = 0;
  int goodCount = 0, minCount = 0;
  int limitsKnown = 1;  // 0 for a solver mode the strip does not know

  // The value at frame index i: RMS mode sqrt(sum / samples), FOM and
  // hierarchy modes the maximum; otherwise, and outside the range, NaN.
  double Value(int i) const;
};

// The viewer of the scene's present state: the kept one unless stale.
ErrorViewer* CurrentErrorViewer(QilI* scene);
bool ErrorViewerIsStale(const ErrorViewer* v, QilI* scene);
// Builds a new viewer (the caller owns it).
ErrorViewer* BuildErrorViewer(QilI* scene);

// The chart's width in a client area w pixels wide.
int ErrorChartWidth(int w);

// The colours the chart is drawn in (0x00BBGGRR).
struct ErrorChartColours {
  COLORREF good, poor, bad, back, markLow, markHigh, fom, geo;
};
ErrorChartColours ErrorChartColoursFromPrefs();
// The chart as a 24-bit bottom-up bitmap, `L` columns by `H` rows, rows
// padded to 4 bytes (blue, green, red), into `bits` (H * stride bytes);
// `current` is the scene's current frame; `poorLimit` and `badLimit` the
// error limits of the error modes. Every bar is clamped to the strip.
int ErrorChartStride(int L);
void DrawErrorChart(const ErrorViewer& v, const ErrorChartColours& c, double poorLimit, double badLimit,
                    int L, int H, int current, uint8_t* bits);

// The number beside the chart: the preference colour of its area (88 the
// plain background) and its text (empty for none).
int ErrorNumberColour(const ErrorViewer& v, int current, double poorLimit, double badLimit);
void ErrorNumberText(const ErrorViewer& v, int current, char* out, size_t size);

// The strip's scrub: whether a scrub runs, and the frame it started from.
struct ErrorScrub {
  int state = 0;  // 0 none, 1 scrubbing
  int startFrame = 0;
  HCURSOR savedCursor = nullptr;
};
extern ErrorScrub TheErrorScrub;

void RegisterErrorView();
LRESULT ErrorViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
