// Stand-in for the zero-weighted tracker solve and the per-frame position
// smoothing through a phase, until the tracker subsystem's phase bodies are
// built: the trackers' stored positions stay as they are.
#include "phase/basephase.h"

void BasePhase::UpdateZWT(const int*) {}
void BasePhase::UpdateZWT360(const int*) {}
void BasePhase::UpdateZWTStereo(const int*, const int*) {}
void BasePhase::SmoothTrackerFramePos(const int*) {}
