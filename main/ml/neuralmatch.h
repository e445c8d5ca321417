// Neural Match trackers: the image around the predicted position is sampled
// at the network's scale, run through the tracker's model, and the position
// moves to the strongest peak of the response.
#pragma once

#include <functional>
#include <vector>

#include "ml/nneval.h"
#include "core/base/win32.h"

class QilI;
struct LIRegion;
struct MatchRequest;

// Half of a normalised Gaussian exp(-(i/scale)^2), i = 0 .. radius, with
// w[0] + 2 sum w[i] = 1; trailing taps below 2^-12 dropped (radius at least 1).
std::vector<float> MakeGaussKernel(double scale, int* radius);

struct NeuralMatchSettings {
  double contrast = 0.04;
  double searchFraction = 0.25;
  double spotReduction = 0.8;
  double minAmplitude = 0.02;
};

// Image pixels per network sample for a spot of half size hx pixels.
double NeuralSampleStep(double hx, double spotReduction, int kernelSize);

// One search through a loaded evaluator: position (normalised, in/out), the
// tracker's normalised size, the image size and filter type. fetch cuts a
// region of a frame rectangle (end-exclusive); given is used instead when it
// holds the whole rectangle. 1 found, 0 not.
int NeuralMatchIn(NNEvaluator* e, const NeuralMatchSettings& settings, int filter, int W, int H,
                  const double size[2], double position[2],
                  const std::function<LIRegion*(const RECT&)>& fetch, const LIRegion* given);

// The tracker's search at a frame, with the tracker's model and settings
// from the scene; the shared tracking evaluator is loaded when needed.
int NeuralMatch(QilI* s, const MatchRequest& request, double position[2], const LIRegion* region);
// The refine step: the request built from the scene.
int TrackNeuralAtFrame(QilI* s, int tracker, int frame, double position[2], double halfSearch);

// Installs NeuralMatch and TrackNeuralAtFrame behind the tracker's entry
// points, on the program's scene.
void InstallNeuralMatcher();
