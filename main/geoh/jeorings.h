// The position-class neighbourhoods that automatic weighting and the weight
// blur search: a mesh's shown edges in the numbering of its repeat map, in
// both directions, and a breadth-first ring search over them that clears
// its visited set by walking the nodes it set last time.
#pragma once

#include <cstdint>
#include <vector>

class QilI;

// One direction of an edge between two position classes.
struct NodeEdge {
  int32_t node, neighbour, face0, face1;
};

struct NodeAdjacency {
  int nodeCount = 0;
  std::vector<int32_t> vertexNode;  // class of each vertex
  std::vector<int32_t> nodeVertex;  // highest vertex of each class
  std::vector<NodeEdge> edges;      // sorted by node
  std::vector<int32_t> firstEdge;   // nodeCount + 1 entries
};

// The mesh's classes and edges; nodeCount 0 for a mesh without vertices.
void BuildNodeAdjacency(QilI* scene, int mesh, NodeAdjacency* out);

// A bit set over the nodes with the list of the nodes it holds.
struct VisitedNodes {
  std::vector<uint32_t> bits;
  std::vector<int32_t> set;
  void Init(int nodeCount) {
    bits.assign((nodeCount + 31) / 32, 0);
    set.clear();
    set.reserve(128);
  }
  bool Test(int n) const { return bits[n >> 5] >> (n & 31) & 1; }
  void Add(int n) {
    bits[n >> 5] |= 1u << (n & 31);
    if (set.size() == set.capacity())
      set.reserve(set.size() + (set.size() * 3 < 520 ? 64 : set.size() * 3 / 8));
    set.push_back(n);
  }
  void Clear() {
    for (int n : set) bits[n >> 5] = 0;
    set.clear();
  }
};

// Rings 0 .. k around start: *found the nodes in the order reached and
// *rings their ring numbers. A node outside the edge table ends its ring.
void CollectRings(VisitedNodes* visited, int start, int k, const int32_t* firstEdge,
                  const NodeEdge* edges, int edgeCount, std::vector<int32_t>* found,
                  std::vector<int32_t>* rings);
