// The wireframe icons of the orthographic viewports (camera, moving object,
// link to a linked object) and the edges they put on screen for one camera
// or object at a frame; the drawing and the hit test use the same edges.
#pragma once

#include <array>
#include <vector>

#include "core/transform.h"
#include "core/base/win32.h"

class Viewport;

// A unit model: vertices in its own coordinates and the edges drawn.
struct VptIcon {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 2>> edges;
};
const VptIcon& CameraIcon();
const VptIcon& ObjectIcon();
const VptIcon& LinkIcon();

// One drawn edge; linkChild is the linked object a link icon points to, -1
// for the other icons.
struct VptSegment {
  POINT a, b;
  int linkChild;
};

// Appends the icon at pose (row vectors: world = (s·v)·M + t) as projected
// edges.
void AddIconSegments(const Viewport* view, const VptIcon& icon, const Transform& pose, double s, int linkChild,
                     std::vector<VptSegment>* out);
// The edges of camera or moving object `object` at the frame, built as
// the view draws them.
void ObjectSegments(Viewport* view, int object, int frame, std::vector<VptSegment>* out);
