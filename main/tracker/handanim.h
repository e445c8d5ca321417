// Hand-animated spans of a tracker: over the frames its hand-animated track
// switches on, the per-frame track is not matched in the image but derived
// from the hand keys by a natural cubic spline, joined to the positions
// just outside the span (the anchors).
#pragma once

class QilI;

enum InterpolateMode : int {
  kInterpolateAllSpans = -1,  // every span, one per on-word
  kInterpolateSpan = 0,       // the span holding the frame, else the spans touching it
  kInterpolateFrame = 1,      // only the frame, when it lies in a span
};

// Rewrites the frames of the span(s) through the per-frame track (raw), so
// it needs an open hold; a locked tracker refuses every write.
void InterpolateKeys(QilI* scene, int tracker, int frame, int mode);

// The span holding the frame by the tracker's direction rule, and whether
// each side is open (ended by a key, or by the frame itself, rather than by
// the track). False when the frame is in no span.
struct HandSpan {
  int first = 0, last = 0;
  bool openStart = false, openEnd = false;
};
bool FindHandSpan(QilI* scene, int tracker, int frame, HandSpan* span);
