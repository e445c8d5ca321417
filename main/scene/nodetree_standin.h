// Stand-in for the scene's node tree until the scene database lands: tables
// of child slots and single values, deep copy and size accounting, and the
// one undo record the stand-in's SetInt makes. Lists and scratch objects are
// not here yet.
#pragma once

#include <cstdint>

#include "core/undo.h"

enum { DT_NUL = 0, DT_NOD = 1, DT_LIS = 2, DT_INT = 3, DT_DBL = 4, DT_STR = 5 };

class NodeHdr {
public:
  virtual ~NodeHdr() = default;  // deletes the whole subtree
  virtual int Type() const = 0;
  virtual NodeHdr* Clone() const = 0;  // deep copy of the subtree
  virtual int64_t MemSize() const = 0;  // bytes of the subtree
};

// A table of owned child slots; a slot may be empty.
class NodeTab : public NodeHdr {
public:
  NodeTab() = default;
  ~NodeTab() override;
  NodeTab(const NodeTab&) = delete;
  NodeTab& operator=(const NodeTab&) = delete;
  int Type() const override { return DT_NOD; }
  NodeHdr* Clone() const override;
  int64_t MemSize() const override;  // 8 x count + 48 + children

  int Count() const { return count; }
  NodeHdr*& Slot(int idx);  // asserts the index is below the count
  void ReserveSlots(int n);
  void EnsureSlot(int i);

private:
  int count = 0;
  int capacity = 0;
  NodeHdr** slots = nullptr;
};

// One value of any length.
class Datum : public NodeHdr {
public:
  Datum(int type, const void* bytes, int size);
  ~Datum() override;
  Datum(const Datum&) = delete;
  Datum& operator=(const Datum&) = delete;
  int Type() const override { return type; }
  NodeHdr* Clone() const override;
  int64_t MemSize() const override { return size + 40; }

  int type;
  int size;
  unsigned char* data;
};

// A table slot replaced: keeps the node that is not in the tree (the old one
// while the change is in effect, the new one while it is undone).
class NTabChgUndo : public IUndo {
public:
  NTabChgUndo(Scene* scene, const int path[4], NodeHdr* kept);
  ~NTabChgUndo() override;
  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  void GetName(Str* out) override;
  int64_t Size() override;

private:
  void Swap();
  Scene* scene;
  int path[4];
  NodeHdr* kept;
};
