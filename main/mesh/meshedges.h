// A mesh's edges as exporters and scripts walk them: directed edge records
// with the faces on each side, the faces with pairs of triangles joined into
// quads across their hidden diagonal, and an accumulator of vertex pairs
// that callers fill themselves.
//
// Faces that name a vertex outside the vertex list (a script may write such
// a face) are skipped by all of these, never read through.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/types/datatypes.h"

class QilI;

// One direction of an edge: source, destination, the face it came from and
// the face on its other side (-1 at a border). 0-based.
struct MeshEdgeRecord {
  int32_t src, dst, face1, face2;
};

// Every face edge a-b, b-c, c-a (with shownOnly only those whose flag bit
// shows them) in both directions, sorted by source then destination, the
// two records of an edge between two faces joined into one. Vertices pass
// through map (one entry per vertex; null keeps the stored numbers) into a
// numbering of vertexCount numbers; a face with a vertex outside the mesh,
// or mapped outside that numbering, gives no edges. firstEdge gets one entry
// per number: the first record whose source it is, -1 none.
void CollectMeshEdges(QilI* scene, int mesh, bool shownOnly, const int32_t* map, int vertexCount,
                      std::vector<int32_t>* firstEdge, std::vector<MeshEdgeRecord>* edges);

// The faces with each two triangles that share their one hidden edge joined:
// the kept face is turned so the shared edge is a-c and its flag word
// becomes -(d + 1), d the partner's far vertex (0-based); the partner goes.
// Other faces keep their flags; order is the mesh's.
void GetMeshFacesWithQuads(QilI* scene, int mesh, std::vector<Face>* out);

// Distinct ordered vertex pairs, numbered from 0 in the order added; (a, b)
// and (b, a) are two edges.
class MEdAccum {
public:
  // Limits that keep a script's request from exhausting memory.
  static constexpr int kMaxVertices = 1 << 24;
  static constexpr int kMaxEdges = 1 << 24;

  // n empty vertex lists and room for at least m edges; false (and nothing
  // changes) for counts outside 0 .. the limits.
  bool Reset(int n, int m);
  // The edge's number; a new one is appended unless the pair is known.
  // -1 when the edge limit is reached or a vertex is out of range.
  int AddEdge(int a, int b);
  int FindEdge(int a, int b) const;
  int VertexCount() const { return static_cast<int>(vertices.size()); }
  int EdgeCount() const { return static_cast<int>(edges.size()); }

  struct Entry {
    int32_t other, edge;
  };
  // Per vertex, sorted by the other vertex.
  std::vector<std::vector<Entry>> vertices;
  // (first, second) per edge number.
  std::vector<std::pair<int32_t, int32_t>> edges;
};
