// The undo records of the path interface: one class per kind of change to
// the node tree. Each keeps pointers to the table or list it changed, so it
// stays valid however indices shift, as long as every later change to the
// same nodes is undone first (the hold protocol guarantees that).
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/undo.h"

class NodeHdr;
class NodeTab;
class ListHdr;

// One table slot replaced. Keeps the node that is out of the tree.
class NTabChgUndo : public IUndo {
public:
  NTabChgUndo(NodeTab* table, int index, NodeHdr* kept, int oldCount)
      : table(table), index(index), kept(kept), oldCount(oldCount) {}
  ~NTabChgUndo() override;  // deletes the kept subtree
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("NTab Change"); }
  int64_t Size() override;  // 40 + the kept node's MemSize

  NodeTab* table;
  int32_t index;
  NodeHdr* kept;
  int32_t oldCount;
};

class InsNTUndo : public IUndo {
public:
  InsNTUndo(NodeTab* table, int index, int num, int oldCount)
      : table(table), index(index), num(num), oldCount(oldCount) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("Insert into Node Tab"); }
  int64_t Size() override { return 32; }

  NodeTab* table;
  int32_t index, num, oldCount;
};

class InsListUndo : public IUndo {
public:
  InsListUndo(ListHdr* list, int index, int num, int oldCount)
      : list(list), index(index), num(num), oldCount(oldCount) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("Insert into List"); }
  int64_t Size() override { return 32; }

  ListHdr* list;
  int32_t index, num, oldCount;
};

// Empty slots removed (Delete first empties them with NTabChgUndo records).
class DelNTUndo : public IUndo {
public:
  DelNTUndo(NodeTab* table, int index, int num, int oldCount)
      : table(table), index(index), num(num), oldCount(oldCount) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("Delete from Node Tab"); }
  int64_t Size() override { return 32; }

  NodeTab* table;
  int32_t index, num, oldCount;
};

class DelListUndo : public IUndo {
public:
  // Copies the `num` elements from `index` on before they are removed.
  DelListUndo(ListHdr* list, int index, int num, int oldCount);
  ~DelListUndo() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("Delete from List"); }
  int64_t Size() override { return 40 + static_cast<int64_t>(num) * elemLen; }

  ListHdr* list;
  int32_t index, num, oldCount, elemLen;
  uint8_t* bytes;  // num x elemLen, owned
};

// One list element written; made before the write grows the list.
class ListChgUndo : public IUndo {
public:
  ListChgUndo(ListHdr* list, int index, int elemLen, int oldCount);
  ~ListChgUndo() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("List Change"); }
  int64_t Size() override { return 48 + 2 * static_cast<int64_t>(elemLen); }

  uint8_t* NewBytes() { return buf; }
  uint8_t* OldBytes() { return buf + elemLen; }

  ListHdr* list;
  int32_t index, elemLen;
  uint8_t* buf;  // new bytes, then old bytes; owned
  int32_t oldCount;
};

class ListDefaultUndo : public IUndo {
public:
  ListDefaultUndo(ListHdr* list, int elemLen);
  ~ListDefaultUndo() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("List Default Change"); }
  int64_t Size() override { return 40 + 2 * static_cast<int64_t>(elemLen); }

  uint8_t* NewBytes() { return buf; }
  uint8_t* OldBytes() { return buf + elemLen; }

  ListHdr* list;
  int32_t elemLen;
  uint8_t* buf;  // new bytes, then old bytes; owned
};

class SwapNTUndo : public IUndo {
public:
  SwapNTUndo(NodeTab* table, int index) : table(table), index(index) {}
  void Undo() override;
  void Redo() override { Undo(); }
  void GetName(Str* out) override { out->Set("Swap in Node Tab"); }
  int64_t Size() override { return 24; }

  NodeTab* table;
  int32_t index;
};

class SwapListUndo : public IUndo {
public:
  SwapListUndo(ListHdr* list, int index) : list(list), index(index) {}
  void Undo() override;
  void Redo() override { Undo(); }
  void GetName(Str* out) override { out->Set("Swap in List"); }
  int64_t Size() override { return 24; }

  ListHdr* list;
  int32_t index;
};
