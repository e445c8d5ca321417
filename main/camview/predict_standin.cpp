// Stand-in predictions: see the header.
#include "camview/predict_standin.h"

namespace {
CamPredictFn source = nullptr;
}

// Null takes the source out again; PredictTrackerPos2D then returns false and leaves u and v
// unwritten.
void InstallCamPrediction(CamPredictFn fn) { source = fn; }

bool PredictTrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v) {
  return source && source(scene, tracker, frame, u, v);
}
