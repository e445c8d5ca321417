// Stand-ins for the phase pipeline: see the header.
#include "phase/phase_standin.h"

#include "ui/ui_standin.h"

void RegisterPhaseView() { RegisterStandInClass("PhaseView"); }
