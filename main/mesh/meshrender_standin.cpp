/*
 * Gives the overlay render an empty body that ignores its arguments.
 */
#include "mesh/meshrender_standin.h"

void RenderMeshOverlay(QilI*, int, int, uint8_t*, int, int) {}
