// The scene's lights drawn into an OpenGL view through a Map3D mapping: the
// same rings and ray arrows as the software views, as GL lines. The
// current projection must put pixel centres on whole client coordinates
// (the 3-D viewports' projection).
#pragma once

class Map3D;
class QilI;

// One light at the frame. Lines are `lineScale` backing pixels wide per
// client pixel; a non-zero `aaWidth` is the anti-aliased line width, in
// client pixels, that the caller's blending and smoothing are set up for.
void DrawLightInViewGL(QilI* scene, int light, int frame, Map3D* map, float lineScale = 1, float aaWidth = 0);
