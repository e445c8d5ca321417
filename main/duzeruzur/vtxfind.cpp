// The vertex index: see the header.
#include "duzeruzur/vtxfind.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/alloc.h"
#include "core/base/assert.h"

namespace {

// -1, 0 or 1 as a is below, equal to or above b, x first.
int Compare(const double* a, const double* b) {
  for (int k = 0; k < 3; ++k) {
    if (a[k] < b[k]) return -1;
    if (a[k] > b[k]) return 1;
  }
  return 0;
}

// The block tables grow by 1024 entries while three times their capacity
// is below 8200, then by three eighths.
template <class T>
void AddBlock(Tab<T*>* table, size_t bytes) {
  if (table->Count() == table->Capacity()) {
    const int cap = table->Capacity();
    table->Reserve(cap + (3 * cap < 8200 ? 1024 : 3 * cap / 8));
  }
  void* block = RetryMalloc(bytes);
  QM_ASSERT(block != nullptr);
  table->Add(static_cast<T*>(block));
}

}  // namespace

VertexIndex::~VertexIndex() {
  for (double* b : positionBlocks) std::free(b);
  for (VertexNode* b : nodeBlocks) std::free(b);
}

void VertexIndex::UpdateNode(int a) {
  VertexNode& n = Node(a);
  const int ls = n.left >= 0 ? Node(n.left).size : 0, rs = n.right >= 0 ? Node(n.right).size : 0;
  const int lh = n.left >= 0 ? Node(n.left).height : 0, rh = n.right >= 0 ? Node(n.right).height : 0;
  n.size = 1 + ls + rs;
  n.height = 1 + std::max(lh, rh);
}

int VertexIndex::Insert(int a, int r) {
  if (a < 0) return r;
  QM_ASSERT(a != r);
  const int c = Compare(Position(r), Position(a));
  if (c < 0)
    Node(a).left = Insert(Node(a).left, r);
  else if (c > 0)
    Node(a).right = Insert(Node(a).right, r);
  else
    return a;
  UpdateNode(a);
  auto h = [this](int n) { return n >= 0 ? Node(n).height : 0; };
  VertexNode& w = Node(a);
  if (h(w.left) > h(w.right) + 1) {
    const int L = w.left;
    QM_ASSERT(L >= 0);
    if (h(Node(L).right) >= h(Node(L).left)) {
      const int P = Node(L).right;
      QM_ASSERT(P >= 0);
      Node(L).right = Node(P).left;
      w.left = Node(P).right;
      Node(P).left = L;
      Node(P).right = a;
      UpdateNode(L);
      UpdateNode(a);
      UpdateNode(P);
      return P;
    }
    w.left = Node(L).right;
    Node(L).right = a;
    UpdateNode(a);
    UpdateNode(L);
    return L;
  }
  if (h(w.right) > h(w.left) + 1) {
    const int R = w.right;
    QM_ASSERT(R >= 0);
    if (h(Node(R).left) >= h(Node(R).right)) {
      const int P = Node(R).left;
      QM_ASSERT(P >= 0);
      w.right = Node(P).left;
      Node(R).left = Node(P).right;
      Node(P).left = a;
      Node(P).right = R;
      UpdateNode(R);
      UpdateNode(a);
      UpdateNode(P);
      return P;
    }
    w.right = Node(R).left;
    Node(R).left = a;
    UpdateNode(a);
    UpdateNode(R);
    return R;
  }
  return a;
}

int FindOrAddVertex(VertexIndex* x, const double p[3]) {
  for (int n = x->root; n >= 0;) {
    const int c = Compare(x->Position(n), p);
    if (c == 0) return n;
    n = c > 0 ? x->Node(n).left : x->Node(n).right;
  }
  const int r = x->count;
  if ((r >> VertexIndex::kBlockShift) == x->positionBlocks.Count()) {
    AddBlock(&x->positionBlocks, sizeof(double) * 3 * VertexIndex::kBlockSize);
    AddBlock(&x->nodeBlocks, sizeof(VertexNode) * VertexIndex::kBlockSize);
  }
  double* slot = x->positionBlocks[r >> VertexIndex::kBlockShift] + 3 * (r & (VertexIndex::kBlockSize - 1));
  slot[0] = p[0], slot[1] = p[1], slot[2] = p[2];
  x->Node(r) = VertexNode{-1, -1, 1, 1};
  ++x->count;
  x->root = x->Insert(x->root, r);
  return r;
}
