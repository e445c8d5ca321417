// The undo records of the path interface.
#include "scene/sceneundo.h"

#include <cstdlib>
#include <cstring>

#include "scene/nodetab.h"

namespace {
uint8_t* Buffer(int64_t n) {
  // The global operator new retries through the out-of-memory handler.
  return n > 0 ? new uint8_t[static_cast<size_t>(n)] : nullptr;
}
}  // namespace

// ------------------------------------------------------------ NTabChgUndo

NTabChgUndo::~NTabChgUndo() { delete kept; }

int64_t NTabChgUndo::Size() { return 40 + (kept ? kept->MemSize() : 0); }

// Exchanges the slot and kept, so ownership swaps too: after Undo kept holds the newer node, after
// Redo the older one. The destructor therefore deletes whichever node is out of the tree.
void NTabChgUndo::Undo() {
  NodeHdr*& slot = table->Slot(index);
  NodeHdr* was = slot;
  slot = kept;
  kept = was;
  // Drops the slots the change added (they are empty by now).
  table->SetCount(oldCount);
}

void NTabChgUndo::Redo() {
  // Undo may have cut this slot off. The reference is taken after the table has grown, so it can't
  // be left stale.
  table->EnsureSlot(index);
  NodeHdr*& slot = table->Slot(index);
  NodeHdr* was = slot;
  slot = kept;
  kept = was;
}

// ------------------------------------------------------------ inserts

void InsNTUndo::Undo() {
  // Clamped to what is still there: index 5, num 3 and a count of 6 remove 1 slot, and an index
  // past the end removes none.
  int k = num < table->Count() - index ? num : table->Count() - index;
  if (k > 0) table->RemoveSlots(index, k);
  table->SetCount(oldCount);
}

void InsNTUndo::Redo() { table->InsertNullSlots(index, num); }

void InsListUndo::Undo() {
  int k = num < list->Count() - index ? num : list->Count() - index;
  if (k > 0) list->RemoveElems(index, k);
  list->SetCount(oldCount);
}

void InsListUndo::Redo() { list->InsertDefaults(num, index); }

// ------------------------------------------------------------ deletes

void DelNTUndo::Undo() {
  // A delete at or past the end removed nothing.
  if (num > 0) table->InsertNullSlots(index, num);
  // The slots come back empty; their nodes return when the NTabChgUndo records made before this
  // one are undone.
  table->SetCount(oldCount);
}

void DelNTUndo::Redo() {
  int k = num < table->Count() - index ? num : table->Count() - index;
  if (k >= 1) table->RemoveSlots(index, k);
}

DelListUndo::DelListUndo(ListHdr* list, int index, int num, int oldCount)
    : list(list), index(index), num(num), oldCount(oldCount), elemLen(list->Elem_Len()) {
  bytes = Buffer(static_cast<int64_t>(num) * elemLen);
  if (num > 0 && elemLen > 0)
    std::memcpy(bytes, list->Elem(index), static_cast<size_t>(num) * static_cast<size_t>(elemLen));
}

DelListUndo::~DelListUndo() { delete[] bytes; }

void DelListUndo::Undo() {
  // Makes room first, then overwrites the defaults with the saved bytes.
  list->InsertDefaults(num, index);
  list->SetCount(oldCount);
  if (num != 0 && elemLen > 0)
    std::memcpy(list->Elem(index), bytes, static_cast<size_t>(num) * static_cast<size_t>(elemLen));
}

void DelListUndo::Redo() {
  // Takes the bytes again before removal, so the next Undo restores the elements as they were at
  // this moment.
  if (num != 0 && elemLen > 0)
    std::memcpy(bytes, list->Elem(index), static_cast<size_t>(num) * static_cast<size_t>(elemLen));
  int k = num < list->Count() - index ? num : list->Count() - index;
  if (k > 0) list->RemoveElems(index, k);
}

// ------------------------------------------------------------ element writes

ListChgUndo::ListChgUndo(ListHdr* list, int index, int elemLen, int oldCount)
    : list(list), index(index), elemLen(elemLen), buf(Buffer(2 * int64_t{elemLen})), oldCount(oldCount) {}

ListChgUndo::~ListChgUndo() { delete[] buf; }

// The constructor allocates buf without filling it; both halves must be written through NewBytes()
// and OldBytes() before Undo or Redo copies from them.
void ListChgUndo::Undo() {
  if (elemLen > 0) std::memcpy(list->Elem(index), OldBytes(), static_cast<size_t>(elemLen));
  else (void)list->Elem(index);
  // Comes after the copy, while the element is still inside the list. If the write had grown the
  // list, this cuts it back.
  list->SetCount(oldCount);
}

void ListChgUndo::Redo() {
  // Repeats the growth of the first write: index 7 in a list of 5 reserves room for 8 and pads the
  // count to 8 before the copy.
  if (index >= list->Capacity()) list->ReserveElems(index + 1);
  if (index >= list->Count()) list->PadToCount(index + 1);
  if (elemLen > 0) std::memcpy(list->Elem(index), NewBytes(), static_cast<size_t>(elemLen));
}

ListDefaultUndo::ListDefaultUndo(ListHdr* list, int elemLen)
    : list(list), elemLen(elemLen), buf(Buffer(2 * int64_t{elemLen})) {}

ListDefaultUndo::~ListDefaultUndo() { delete[] buf; }

void ListDefaultUndo::Undo() {
  if (elemLen > 0) std::memcpy(list->Default(), OldBytes(), static_cast<size_t>(elemLen));
}

void ListDefaultUndo::Redo() {
  if (elemLen > 0) std::memcpy(list->Default(), NewBytes(), static_cast<size_t>(elemLen));
}

// ------------------------------------------------------------ swaps

void SwapNTUndo::Undo() { table->SwapSlots(index); }

// Relies on a second swap at the same index restoring the order, which is why Redo simply calls
// Undo.
void SwapListUndo::Undo() { list->SwapElems(index); }
