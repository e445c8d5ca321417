/*
 * Reports no mesh vertex under the pointer, whatever arguments come in.
 */
#include "ui/panels/viewport_standin.h"

Thing* PickMeshVertexInView(QilI*, POINT, int, Map3D*) { return nullptr; }
