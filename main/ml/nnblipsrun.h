// Neural feature detection of a frame range: every frame goes through the
// shot's network on the calling thread, and its response map is turned into
// the frame's blips and area maps by queue workers, pipelined through a few
// frame slots. A stereo pair is one run with both eyes.
#pragma once

#include <string>

class QilI;

// 1 when the range was processed or the user stopped it, 0 on failure (the
// reason logged or shown, and in *why when given). start <= end.
int FindBlipsNN(QilI* scene, int shot, int start, int end, std::string* why = nullptr);

// The blip search's neural detector: takes the range when the shot names a
// listed model; and the feature panels' choice of the model list's
// blip-finding networks.
void InstallNeuralBlipSearch();
