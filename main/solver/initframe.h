// Initial frame choice: the two starting frames of an automatic solve, far
// enough apart in viewpoint for depth to show. "Perspective" between two
// frames is how badly a flat (affine) image mapping explains how the shared
// trackers moved; the first pair whose measure passes the object's
// threshold wins, else a pair chosen by tracker coverage alone. Frames are
// positions in the object's list of solve frames.
#pragma once

#include <cstdint>

#include "core/matrix.h"

struct Crank;

// The fall-back pair's four settings: minimum frame distance, minimum and
// fraction of shared trackers along the stretch, and the exclusive upper
// limit of its second frame (0: none).
struct FrameChoiceSettings {
  int mndf = 10;
  int mnct = 8;
  double mntf = 0.5;
  int mxfm = 10000;
};
// The settings in force: the configuration table's group "afsl" (keys
// mndf, mnct, mntf, mxfm; a missing key reads as 0), or the built-in values
// above while the table holds no such group (no configuration file read).
FrameChoiceSettings FrameChoiceDefaults();

// The flat fit's storage, reused from pair to pair; it only grows.
struct FlatFitWork {
  Matrix A, b, x;
};

// The flat-fit measure of the pair (s, a) of object `obj` and the trackers
// seen on both (*shared): below 0 when they are too few (-(k + 1)) or the
// fit is rank-deficient (-5).
double FlatFitMeasure(Crank* crank, int obj, int s, int a, FlatFitWork* work, int* shared);

// Walks from frame `start` by `step` (+1 or -1) to the first frame whose
// measure against it exceeds `threshold`; 1 with *found and *shared set.
// A tripod object takes its best-measured frame when none passes.
int CrossPredict(Crank* crank, int obj, int step, int nail, const uint8_t* hold,
                 FlatFitWork* work, double threshold, int start, int* found, int* shared);

// Chooses the frames the user left to the solver and writes them as the
// object's solve begin and end; 1 when both are set (first before second
// whenever it searched), 0 when no satisfactory pair exists.
int InitialFrameChoice(Crank* crank, int obj, int* first, int* second,
                       const FrameChoiceSettings& settings = FrameChoiceDefaults());
