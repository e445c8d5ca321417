// What the file readers of this module share: the size sanity check for
// untrusted headers (their buffers come from the factories) and the report
// of a failed read.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "image/factory.h"
#include "platform/dialog.h"
#include "platform/message.h"

namespace imgread {

inline int BytesPerSample(int kind) {
  switch (kind) {
    case kDepth16:
    case kDepthHalf:
    case kDepthHalfAlt:
      return 2;
    case kDepthFloat:
      return 4;
    default:
      return 1;
  }
}

// True when a colour buffer of w x h of the given kind (-1: the source
// depth) stays inside the data model: sides 1..65536 and a pixel block
// below 2^31 bytes.
inline bool SaneSize(int64_t w, int64_t h, int kind, int sourceDepth) {
  return PixelBlockFits(w, h, 3, BytesPerSample(kind == -1 ? sourceDepth : kind));
}

// Tells why a read failed: in a message box on the main thread, in the
// error log on any other (a modal box there would deadlock against a main
// thread that waits for the read).
inline void ReportReadFailure(const char* caption, const char* text) {
  if (IsMainThread()) {
    MessageBox(MainWindow, text, caption, MB_OK);
    return;
  }
  if (!TheErrorLog) return;
  Str line;
  line.Printf("%s: %s", caption, text);
  ErrorLog::Log(TheErrorLog, line);
}

}  // namespace imgread

namespace imgread {

// The gain of a range adjustment r in stops: 2^(r/2), narrowed to float.
inline float RangeGain(double r) { return static_cast<float>(std::exp(r * 0.5 * std::log(2.0))); }

// The nearest integer to v clamped to 0..top.
inline int ClampRound(double v, int top) {
  if (!(v > 0)) return 0;
  return v >= top ? top : static_cast<int>(v + 0.5);
}

}  // namespace imgread
