// A falloff weight per vertex by distance over a mesh's surface from a set of
// source vertices: what GeoH weight blurring spreads.
#pragma once

#include <cstdint>
#include <vector>

class QilI;

// values gets one weight per vertex: 1 on a source (sources[v] nonzero),
// falling linearly to 0 at surface distance radius, measured along edges of
// the scaled mesh (vertices at one position, such as a closed ring's seam,
// count as one). Every value 0 when there is no source or the mesh has no
// faces. sources holds one byte per vertex.
void SmoothVertexValues(QilI* scene, int mesh, const std::vector<uint8_t>& sources, std::vector<float>* values,
                        double radius);
