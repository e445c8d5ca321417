// A mesh's paint strokes: headers (MeshF::StrokeHeaders, one per stroke in
// painting order) over one run of stroke points (MeshF::StrokePoints, the
// strokes' texture points one stroke after the other). The headers' runs
// are consecutive and cover the points: each header's first key plus its
// count is the next header's first key, the last one's is the point count.
// Writes go into the caller's hold.
#pragma once

#include "scene/types/datatypes.h"

class QilI;

// Appends the point to the last stroke and counts it there; the stroke's
// index. A mesh without a stroke header, or whose last header does not end
// at the point count, is a program fault and stops at an assertion.
int AddStrokePoint(QilI* scene, int mesh, const Point& point);
// Deletes stroke `index` and its points; the later strokes' first keys
// move down by its count. An index outside the headers changes nothing.
void DeleteStroke(QilI* scene, int mesh, int index);
// Deletes every point and every header.
void DeleteAllStrokes(QilI* scene, int mesh);

StrokeHeader GetStrokeHeader(QilI* scene, int mesh, int index);
void SetStrokeHeader(QilI* scene, int mesh, int index, const StrokeHeader& header);
