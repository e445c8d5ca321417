// The scene's node tree: tables of child slots (NodeTab), lists of fixed-size
// elements (ListHdr) and single values (Datum), holding the data-type codes
// and value records of scene/types/datatypes.h.
//
// Ownership: every node belongs to exactly one parent slot, to an undo record
// that keeps it detached, or to the Scene (the root). Deleting a node deletes
// its subtree and its scratch objects. Nothing here locks; the tree is used by
// the thread that holds the scene.
//
// Index errors are assertions ("(unsigned int)idx < (unsigned int)cnt").
// Allocations retry through the out-of-memory handler until granted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scene/types/datatypes.h"

// ------------------------------------------------------------ nodes

class SceneIn;   // a scene file being read (scene/scenefile.h)
class SceneOut;  // a scene file being written (scene/scenefile.h)
class NodeScratch;

// Base of the three node kinds. Virtual slot order is fixed.
class NodeHdr {
public:
  virtual ~NodeHdr() = default;  // deletes the subtree
  virtual int Type() const = 0;  // DT_NOD, DT_LIS or the datum's code
  // The node's body from a file in native (little-endian) byte order; 1 on
  // success, 0 with the reason in `in`.
  virtual int Read(SceneIn* in) = 0;
  // The same for a file written in big-endian order.
  virtual int ReadSwapped(SceneIn* in) = 0;
  // 1 when written in full; 0 with the last I/O error text set.
  virtual int Write(SceneOut* out) = 0;
  // A readable form, each line starting with `prefix`; 1 on success.
  virtual int Dump(FILE* f, const char* prefix) = 0;
  virtual NodeHdr* Clone() const = 0;   // deep copy of the subtree
  virtual int64_t MemSize() const = 0;  // bytes, for undo sizes
  // The node's scratch-list head, or null for a Datum.
  virtual NodeScratch** Scratches() = 0;
};

// The scratch list of a table or list: transient annotations, never saved
// and never undone.
class ScratchMaster {
public:
  NodeScratch* scratch = nullptr;  // head, owned
protected:
  ~ScratchMaster();  // deletes the list from the head on
  void CloneScratchesInto(ScratchMaster* copy) const;
  int64_t ScratchMemSize() const;
};

// A transient annotation under a 32-bit id; subclasses carry more data.
class NodeScratch {
public:
  NodeScratch(int32_t id, int32_t value) : id(id), value(value) {}
  virtual ~NodeScratch() = default;
  // A copy with next null and the same id and value.
  virtual NodeScratch* Clone() const;
  virtual int64_t MemSize() const { return 24; }

  NodeScratch* next = nullptr;  // owned through the list
  int32_t id;
  int32_t value;
};

// A table: an array of owned child slots, each possibly empty.
class NodeTab : public NodeHdr, public ScratchMaster {
public:
  NodeTab() = default;
  ~NodeTab() override;
  NodeTab(const NodeTab&) = delete;
  NodeTab& operator=(const NodeTab&) = delete;

  int Type() const override { return DT_NOD; }
  int Read(SceneIn* in) override;
  int ReadSwapped(SceneIn* in) override;
  int Write(SceneOut* out) override;
  int Dump(FILE* f, const char* prefix) override;
  NodeHdr* Clone() const override;
  int64_t MemSize() const override;  // 8 x count + 48 + scratches + children
  NodeScratch** Scratches() override { return &scratch; }

  int Count() const { return count; }
  int Capacity() const { return capacity; }
  // Slot idx, asserting 0 <= idx < count.
  NodeHdr*& Slot(int idx);
  NodeHdr* Slot(int idx) const;
  // Grows the capacity to n + 8 (n < 33) or n + n/2; never shrinks.
  void ReserveSlots(int n);
  // Makes slot i exist: empty slots up to i, count i + 1 when it was less.
  void EnsureSlot(int i);
  // k empty slots before slot i (0 <= i <= count).
  void InsertNullSlots(int i, int k);
  // Deletes the nodes of [i, i + k) (clipped at the end) and closes the gap.
  void RemoveSlots(int i, int k);
  // Sets the count directly (undo only): slots dropped must be empty or
  // owned elsewhere; slots added must already be set.
  void SetCount(int n);
  // Exchanges slots i and i + 1 (both below the count).
  void SwapSlots(int i);
  // Deletes every child and empties the table (capacity kept).
  void Clear();
  // Moves the slots of `other` here, deleting this table's children first;
  // `other` is left empty. Scratch objects stay where they are.
  void TakeSlots(NodeTab* other);

  // The file reader's body of a table whose slot count n was already read.
  int ReadSlots(SceneIn* in, int32_t n);

private:
  // ReserveSlots for the reader: counted against its limit, and refused
  // rather than passed to the out-of-memory handler.
  bool ReadCapacity(SceneIn* in, int32_t n);
  int WriteSlots(SceneOut* out);
  int32_t count = 0;
  int32_t capacity = 0;
  NodeHdr** slots = nullptr;
};

// A list of fixed-size elements of one type, with a default element.
class ListHdr : public NodeHdr, public ScratchMaster {
public:
  // A new empty list: the default element copied from `def` (len bytes, may
  // be null: zeros), growth step 32.
  ListHdr(int type, const void* def, int len);
  // An empty list as the file reader makes it: no default, type 0, length 0.
  ListHdr();
  // A new detached blip list (DT_BLIP, 32-byte elements, the blip default)
  // of n >= 0 default elements: capacity n + max(n / 2, 32), no storage
  // for n = 0. The caller fills it and places it with Scene::PutNode.
  static ListHdr* Create(int n);
  ~ListHdr() override;
  ListHdr(const ListHdr&) = delete;
  ListHdr& operator=(const ListHdr&) = delete;

  int Type() const override { return DT_LIS; }
  int Read(SceneIn* in) override;
  int ReadSwapped(SceneIn* in) override;
  int Write(SceneOut* out) override;
  int Dump(FILE* f, const char* prefix) override;
  NodeHdr* Clone() const override;
  int64_t MemSize() const override;  // (count + 1) x len + 80 + scratches
  NodeScratch** Scratches() override { return &scratch; }

  int Elem_Type() const { return elemType; }
  int Elem_Len() const { return elemLen; }
  int Count() const { return count; }
  int Capacity() const { return capacity; }
  int Growth() const { return growth; }
  void SetGrowth(int step) { growth = step; }
  // Element idx, asserting 0 <= idx < count.
  uint8_t* Elem(int idx);
  const uint8_t* Elem(int idx) const;
  uint8_t* Default() { return def; }
  const uint8_t* Default() const { return def; }
  // Capacity n + max(n/2, growth step) when below n; never shrinks.
  void ReserveElems(int n);
  // Appends default elements until there are n.
  void PadToCount(int n);
  // k default elements before element i (0 <= i <= count).
  void InsertDefaults(int k, int i);
  // Closes the gap of [i, i + k) (clipped at the end); bytes not kept.
  void RemoveElems(int i, int k);
  // Sets the count directly (undo only; n <= capacity).
  void SetCount(int n);
  void SwapElems(int i);

private:
  int ReadBody(SceneIn* in, bool swapped);
  uint8_t* def = nullptr;
  uint8_t* elems = nullptr;
  int32_t elemType = 0;
  int32_t elemLen = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t growth = 32;
};

// One value of any length.
class Datum : public NodeHdr {
public:
  // `type` must not be DT_NOD or DT_LIS. A datum of `type` holding a copy of `size` bytes (zeros when `bytes`
  // is null).
  Datum(int type, const void* bytes, int size);
  ~Datum() override;
  Datum(const Datum&) = delete;
  Datum& operator=(const Datum&) = delete;

  int Type() const override { return type; }
  int Read(SceneIn* in) override;
  int ReadSwapped(SceneIn* in) override;
  int Write(SceneOut* out) override;
  int Dump(FILE* f, const char* prefix) override;
  NodeHdr* Clone() const override;
  int64_t MemSize() const override { return static_cast<int64_t>(size) + 40; }
  NodeScratch** Scratches() override { return nullptr; }

  int Elem_Len() const { return size; }
  uint8_t* Data() { return data; }
  const uint8_t* Data() const { return data; }
  // Replaces the bytes by `bytes` (n of them, taking ownership; malloc'd).
  void Adopt(uint8_t* bytes, int n);

private:
  int ReadBody(SceneIn* in, bool swapped);
  int32_t type;
  int32_t size;
  uint8_t* data = nullptr;  // `small` for a value made here of up to 8 bytes
  // Most values (ints, doubles, ids) fit here: one allocation a datum, not
  // two, which is most of the cost of copying a row.
  alignas(8) uint8_t small[8];
};

// A new list of n copies of its default, built whole before it is put into
// a row, and typed access to its elements.
template <class T>
ListHdr* FilledList(int type, const T& def, int n) {
  auto* list = new ListHdr(type, &def, sizeof def);
  if (n > 0) {
    list->ReserveElems(n);
    list->PadToCount(n);
  }
  return list;
}
template <class T>
T* ListElemAt(ListHdr* list, int i) {
  return reinterpret_cast<T*>(list->Elem(i));
}

// The assertion the node classes raise for a bad index.
[[noreturn]] void NodeIndexFail(const char* file, int line);
