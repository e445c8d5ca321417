// The camera view's mesh dispatch: by the view's mesh display flags and the
// "Use software mesh render" preference, the shown meshes solid (through
// the software fragment renderer, or flat-shaded on the device context),
// as cartoon wireframes (contour lines on the device context) or as plain
// wireframes (fragments or pens), unselected ones first so that selected
// ones end on top, with the moving objects' glyphs in the renderer; the
// same wires, contours and glyphs for the OpenGL camera view; and the
// picks, selected meshes first.
#pragma once

#include "core/base/win32.h"

class CamView;
class QilI;

// `reserved` is null.
void DrawCamViewMeshes(QilI* scene, int frame, HDC dc, CamView* view, void* reserved);
// The OpenGL camera view's wireframe pass (camlayers.h CamWirePass).
void DrawCamViewWiresGL(CamView* view, int frame);
// The camera view's mesh pick (camhooks.h pickMesh): the nearest solid mesh
// while meshes are shown solid; with plain wireframes the first mesh whose
// wires the point lies on, selected meshes first; else -1.
int PickCamViewMesh(CamView* view, int frame, POINT pt);
// The camera view's object pick (camhooks.h pickObject): the first shown
// moving object whose glyph lies under the point, or -1.
int PickCamViewObject(CamView* view, int frame, POINT pt);
