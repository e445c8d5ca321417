// Stand-in for the view state saved with a scene, until it is built.
#include "scene/qili.h"

void LoadViewState(QilI*, int) {}
