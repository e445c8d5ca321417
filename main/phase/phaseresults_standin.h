// Stand-in for the phase graph operations until they are built: copying a
// phase's results into the regular scene stores nothing yet.
#pragma once

class Phase;
class QilScene;

void StorePhaseResults(QilScene* scene, Phase* phase);
