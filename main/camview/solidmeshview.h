// The solid-mesh pass of the camera view's software painter: the shown
// meshes, opaque ones first and translucent ones farthest first, drawn
// through the software fragment renderer at the view's client size and laid
// over what the painter has drawn so far (the image), before the scene
// layers. Main thread; the fragment work runs on the pool.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/win32.h"

class CamView;

// The meshes' picture of the view at the frame as 0xAABBGGRR pixels, top
// row first, alpha 0 where no mesh lies. Opaque meshes write the depth
// buffer; a translucent one is depth tested against them, blended at its
// opacity over what lies below it and leaves the depth buffer alone. False
// (and `out` empty) when no solid mesh covers a pixel or the view is empty.
bool RenderSolidMeshesSoft(CamView* view, int frame, std::vector<uint32_t>* out);

// Renders as above and blends the picture into the painter's context.
void DrawSolidMeshesSoft(CamView* view, HDC dc, int frame);
