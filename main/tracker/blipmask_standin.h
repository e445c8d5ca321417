// Stand-in for the roto masks' blip assignment until the roto subsystem
// installs its own: every blip belongs to the shot's camera.
#pragma once

class QilI;

void AssignBlipsToCamera(QilI* scene, int shot, int first, int last);
