// The neural matcher of Neural Match trackers lives above the tracker, with
// the networks; start-up installs it here. Until then (and in programs that
// install none) both answer 0, so such a tracker is lost at every frame it
// is searched in, and no model is offered in "Neural Net Settings".
#pragma once

#include <string>
#include <vector>

struct MatchRequest;
struct LIRegion;

struct NeuralHooks {
  int (*match)(const MatchRequest& request, const LIRegion* region, double position[2], double* merit) = nullptr;
  int (*refine)(int tracker, int frame, double position[2], double* merit, double radius) = nullptr;
  // The folders trackers store, and the names shown for them.
  std::vector<std::string> (*offered)() = nullptr;
  std::vector<std::string> (*offeredNames)() = nullptr;
};
void InstallNeuralHooks(const NeuralHooks& hooks);

int MatchNeural(const MatchRequest& request, const LIRegion* lightingInvariantArea,
                double position[2], double* merit);
int RefineNeural(int tracker, int frame, double position[2], double* merit, double radius);

// The models the Neural Net Settings dialog offers besides "(no neural net)":
// their folders, as trackers store them, and their names, as shown.
std::vector<std::string> OfferedNeuralModels();
std::vector<std::string> OfferedNeuralModelNames();
