// Stand-in for the tracker's predicted positions until the tracking of a
// frame lands: the camera view asks here where a tracker's search box lies.
// Without an installed source there is no prediction.
#pragma once

class QilI;

using CamPredictFn = bool (*)(QilI* scene, int tracker, int frame, double* u, double* v);
void InstallCamPrediction(CamPredictFn fn);
// False when the tracker has no prediction at the frame.
bool PredictTrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v);
