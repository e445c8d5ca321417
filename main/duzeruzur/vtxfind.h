// VertexIndex: numbers every distinct 3-D point in the order the points are
// first offered, so vertices that several faces repeat weld into one.
// Points compare exactly, x then y then z (0.0 and -0.0 are one point), in
// an AVL tree. Positions and tree nodes live in blocks of 16384 that never
// move. One thread at a time.
#pragma once

#include <cstdint>

#include "core/base/tab.h"

struct VertexNode {
  int32_t left, right;  // vertex numbers, -1 none
  int32_t size;         // vertices in the subtree
  int32_t height;       // 1 for a leaf
};

class VertexIndex {
public:
  static constexpr int kBlockShift = 14;
  static constexpr int kBlockSize = 1 << kBlockShift;

  VertexIndex() = default;
  VertexIndex(const VertexIndex&) = delete;
  VertexIndex& operator=(const VertexIndex&) = delete;
  ~VertexIndex();

  const double* Position(int r) const { return positionBlocks[r >> kBlockShift] + 3 * (r & (kBlockSize - 1)); }
  VertexNode& Node(int r) { return nodeBlocks[r >> kBlockShift][r & (kBlockSize - 1)]; }
  const VertexNode& Node(int r) const { return nodeBlocks[r >> kBlockShift][r & (kBlockSize - 1)]; }
  int Height() const { return root < 0 ? 0 : Node(root).height; }

  // The subtree rooted at a with vertex r added; its new root.
  int Insert(int a, int r);
  void UpdateNode(int a);

  int count = 0;
  int root = -1;
  Tab<double*> positionBlocks;
  Tab<VertexNode*> nodeBlocks;
};

// The number of point p, which becomes the next number when p is new.
int FindOrAddVertex(VertexIndex* index, const double p[3]);
