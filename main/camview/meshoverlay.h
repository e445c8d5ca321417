// Save Sequence's mesh overlay: the shown meshes of a shot's camera at a
// frame, drawn by the software fragment renderer into a target twice the
// image's size, which the frame writer then filters down and lays over the
// frame. Solid when the scene shows meshes solid, else wireframes with the
// selected meshes on top; each mesh's opacity is the coverage its pixels
// carry. Runs on the writer thread; the fragment work runs on the pool.
#pragma once

#include <cstdint>

class FragRenderer;
class Map3D;
class QilI;

// Into a cleared renderer through a mapping of the shot's camera; returns
// with everything rendered.
void DrawMeshOverlay(QilI* scene, int frame, Map3D* map, FragRenderer* renderer);

// The frame writer's hook (saveseq.h renderMeshes): into a cleared target
// of width x height pixels of bytes R, G, B, A, rows bottom-up, scaled to
// the shot's images. Draws nothing when the shot has no camera or images,
// or the target is beyond what the renderer draws.
void RenderMeshOverlay(QilI* scene, int shot, int frame, uint8_t* target, int width, int height);
