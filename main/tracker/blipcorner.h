// Corner blips: the edge detector's corners of a frame appended to its
// blip list.
#pragma once

struct BlipImage;
struct BlipThreadBuffers;
struct EdgeSettings;
class QilI;
class Scene;

// The shot's edge settings (shot field 11, elements 10 to 20).
EdgeSettings ShotEdgeSettings(Scene* db, int shot);

// Detects corners with the shot's edge settings (shot field 11, elements
// 10 to 20) and replaces the frame's list by its blips followed by one
// corner blip per corner (kind 0x2000 with the two 5-bit direction codes,
// size 0, amplitude the corner strength).
void FindCornerBlips(QilI* scene, int shot, int frame, const BlipImage* image, BlipThreadBuffers* buffers);
