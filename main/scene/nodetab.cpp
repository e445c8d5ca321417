// The node classes in memory: growth, deep copy, size accounting. Their file
// encoding and text dump are in scenefile.cpp.
#include "scene/nodetab.h"

#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "scene/types/datatypes.h"

namespace {
// realloc that retries through the out-of-memory handler until granted.
void* Grow(void* p, size_t bytes) {
  // realloc with size zero may return null, which the loop would take for a lack of memory.
  if (bytes == 0) bytes = 1;
  for (;;) {
    void* q = std::realloc(p, bytes);
    if (q) return q;
    // A true answer from the handler means another try; false raises the assertion.
    if (!OutOfMemory()) AssertFailAt("out of memory growing a scene node", __FILE__, __LINE__);
  }
}

uint8_t* CopyBytes(const void* src, size_t n) {
  // Zero bytes give null rather than a block, and a null source gives a zeroed block.
  if (n == 0) return nullptr;
  auto* p = static_cast<uint8_t*>(Grow(nullptr, n));
  if (src)
    std::memcpy(p, src, n);
  else
    std::memset(p, 0, n);
  return p;
}
}  // namespace

void NodeIndexFail(const char* file, int line) {
  AssertFailAt("(unsigned int)idx < (unsigned int)cnt", file, line);
}

// ------------------------------------------------------------ scratches

NodeScratch* NodeScratch::Clone() const { return new NodeScratch(id, value); }

ScratchMaster::~ScratchMaster() {
  // Deleting in a loop, each scratch unlinked first, keeps the head off freed memory.
  while (scratch) {
    NodeScratch* s = scratch;
    scratch = s->next;
    s->next = nullptr;
    delete s;
  }
}

void ScratchMaster::CloneScratchesInto(ScratchMaster* copy) const {
  // `tail` is the link to fill next, which keeps the original order without a special case for the
  // first scratch. The copy must have no scratches yet, since its head would be overwritten
  // without freeing them.
  NodeScratch** tail = &copy->scratch;
  for (const NodeScratch* s = scratch; s; s = s->next) {
    NodeScratch* c = s->Clone();
    c->next = nullptr;
    *tail = c;
    tail = &c->next;
  }
}

int64_t ScratchMaster::ScratchMemSize() const {
  int64_t total = 0;
  for (const NodeScratch* s = scratch; s; s = s->next) total += s->MemSize();
  return total;
}

// ------------------------------------------------------------ NodeTab

NodeTab::~NodeTab() {
  for (int i = 0; i < count; i++) delete slots[i];
  std::free(slots);
}

NodeHdr*& NodeTab::Slot(int idx) {
  // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and fails as well.
  if ((unsigned int)idx >= (unsigned int)count) NodeIndexFail(__FILE__, __LINE__);
  return slots[idx];
}

NodeHdr* NodeTab::Slot(int idx) const {
  if ((unsigned int)idx >= (unsigned int)count) NodeIndexFail(__FILE__, __LINE__);
  return slots[idx];
}

void NodeTab::ReserveSlots(int n) {
  if (capacity >= n) return;
  // Spare room makes repeated appends cheap: 10 slots reserve 18, 100 reserve 150. The sum is
  // taken in 64 bits so that it cannot overflow before it is capped.
  int64_t grown = n < 33 ? int64_t{n} + 8 : int64_t{n} + n / 2;
  if (grown > INT32_MAX) grown = INT32_MAX;
  slots = static_cast<NodeHdr**>(Grow(slots, sizeof(NodeHdr*) * static_cast<size_t>(grown)));
  capacity = static_cast<int32_t>(grown);
}

void NodeTab::EnsureSlot(int i) {
  QM_ASSERT(i >= 0);
  ReserveSlots(i + 1);
  // New slots must be null before they count, because the destructor and Clear delete each counted
  // slot.
  for (; count <= i; count++) slots[count] = nullptr;
}

void NodeTab::InsertNullSlots(int i, int k) {
  if (i < 0 || i > count) NodeIndexFail(__FILE__, __LINE__);
  QM_ASSERT(k >= 0);
  int old = count;
  ReserveSlots(count + k);
  for (int j = old; j < old + k; j++) slots[j] = nullptr;
  count += k;
  if (i < old) std::memmove(slots + i + k, slots + i, sizeof(NodeHdr*) * static_cast<size_t>(old - i));
  // The move leaves old pointers in the gap: inserting one slot at 0 into A, B gives A, A, B.
  // Without this step A would be owned, and later deleted, twice.
  for (int j = i; j < i + k; j++) slots[j] = nullptr;
}

void NodeTab::RemoveSlots(int i, int k) {
  // A range running past the end is cut short: with 5 slots, removing 10 from index 3 removes 2.
  int kk = k < count - i ? k : count - i;
  if (kk <= 0) return;
  if (i < 0) NodeIndexFail(__FILE__, __LINE__);
  for (int j = i; j < i + kk; j++) delete slots[j];
  std::memmove(slots + i, slots + i + kk, sizeof(NodeHdr*) * static_cast<size_t>(count - i - kk));
  count -= kk;
}

void NodeTab::SetCount(int n) {
  // Only the number changes: nothing is filled or deleted. Slots gained this way must already hold
  // null or a node the table owns.
  QM_ASSERT(n >= 0 && n <= capacity);
  count = n;
}

void NodeTab::SwapSlots(int i) {
  NodeHdr*& a = Slot(i);
  NodeHdr*& b = Slot(i + 1);
  NodeHdr* t = a;
  a = b;
  b = t;
}

// The nodes go, but the slot array and its capacity stay for reuse.
void NodeTab::Clear() {
  for (int i = 0; i < count; i++) delete slots[i];
  count = 0;
}

void NodeTab::TakeSlots(NodeTab* other) {
  Clear();
  // Clear deleted the nodes but not the array, so it is freed before the pointer is replaced.
  // Emptying `other` afterwards leaves the nodes with one owner. Scratches stay with their own
  // tables.
  std::free(slots);
  slots = other->slots;
  count = other->count;
  capacity = other->capacity;
  other->slots = nullptr;
  other->count = 0;
  other->capacity = 0;
}

NodeHdr* NodeTab::Clone() const {
  auto* copy = new NodeTab;
  if (count > 0) {
    copy->slots = static_cast<NodeHdr**>(Grow(nullptr, sizeof(NodeHdr*) * static_cast<size_t>(count)));
    copy->capacity = count;
  }
  for (int i = 0; i < count; i++) {
    copy->slots[i] = slots[i] ? slots[i]->Clone() : nullptr;
    // The count follows each filled slot, so the copy never counts a slot that is still
    // uninitialised.
    copy->count = i + 1;
  }
  CloneScratchesInto(copy);
  return copy;
}

int64_t NodeTab::MemSize() const {
  // An estimate for accounting that ignores spare capacity: three null slots and no scratches give
  // 3 * 8 + 48 = 72.
  int64_t size = 8 * static_cast<int64_t>(count) + 48 + ScratchMemSize();
  for (int i = 0; i < count; i++)
    if (slots[i]) size += slots[i]->MemSize();
  return size;
}

// ------------------------------------------------------------ ListHdr

ListHdr::ListHdr(int type, const void* d, int len) : elemType(type), elemLen(len) {
  QM_ASSERT(len >= 0);
  // The list owns its copy of the default element, so the caller's may go away; a null `d` gives
  // an all-zero default.
  def = CopyBytes(d, static_cast<size_t>(len));
}

ListHdr::ListHdr() = default;

ListHdr* ListHdr::Create(int n) {
  QM_ASSERT(n >= 0);
  auto* list = new ListHdr(DT_BLIP, &kDefaultBlip, sizeof(Blip));
  if (n > 0) list->PadToCount(n);
  return list;
}

ListHdr::~ListHdr() {
  std::free(def);
  std::free(elems);
}

uint8_t* ListHdr::Elem(int idx) {
  if ((unsigned int)idx >= (unsigned int)count) NodeIndexFail(__FILE__, __LINE__);
  return elems + static_cast<size_t>(idx) * static_cast<size_t>(elemLen);
}

const uint8_t* ListHdr::Elem(int idx) const {
  if ((unsigned int)idx >= (unsigned int)count) NodeIndexFail(__FILE__, __LINE__);
  return elems + static_cast<size_t>(idx) * static_cast<size_t>(elemLen);
}

void ListHdr::ReserveElems(int n) {
  if (capacity >= n) return;
  // Grows by half of n or by `growth`, whichever is larger: with a growth of 16, n = 100 reserves
  // 150 and n = 10 reserves 26.
  int64_t more = n / 2 > growth ? n / 2 : growth;
  int64_t grown = int64_t{n} + more;
  if (grown > INT32_MAX) grown = INT32_MAX;
  elems = static_cast<uint8_t*>(Grow(elems, static_cast<size_t>(grown) * static_cast<size_t>(elemLen)));
  capacity = static_cast<int32_t>(grown);
}

void ListHdr::PadToCount(int n) {
  if (count >= n) return;
  ReserveElems(n);
  for (; count < n; count++)
    if (elemLen) std::memcpy(elems + static_cast<size_t>(count) * elemLen, def, static_cast<size_t>(elemLen));
}

void ListHdr::InsertDefaults(int k, int i) {
  if (i < 0 || i > count) NodeIndexFail(__FILE__, __LINE__);
  QM_ASSERT(k >= 0);
  int old = count;
  // Padding first makes the room and raises the count. Inserting 2 at index 1 of a, b, c goes
  // through a, b, c, d, d, then a, b, c, b, c after the move, and ends as a, d, d, b, c, with d
  // the default.
  PadToCount(count + k);
  size_t len = static_cast<size_t>(elemLen);
  if (len == 0) return;
  if (i < old) std::memmove(elems + (i + k) * len, elems + i * len, (old - i) * len);
  for (int j = i; j < i + k; j++) std::memcpy(elems + j * len, def, len);
}

void ListHdr::RemoveElems(int i, int k) {
  int kk = k < count - i ? k : count - i;
  if (kk <= 0) return;
  if (i < 0) NodeIndexFail(__FILE__, __LINE__);
  size_t len = static_cast<size_t>(elemLen);
  if (len) std::memmove(elems + i * len, elems + (i + kk) * len, (count - i - kk) * len);
  count -= kk;
}

void ListHdr::SetCount(int n) {
  // Elements gained this way are not set to the default; PadToCount does that.
  QM_ASSERT(n >= 0 && n <= capacity);
  count = n;
}

void ListHdr::SwapElems(int i) {
  // Both indexes are checked, so the last element cannot be swapped with the one after it.
  uint8_t* a = Elem(i);
  uint8_t* b = Elem(i + 1);
  for (int j = 0; j < elemLen; j++) {
    uint8_t t = a[j];
    a[j] = b[j];
    b[j] = t;
  }
}

NodeHdr* ListHdr::Clone() const {
  auto* copy = new ListHdr(elemType, def, elemLen);
  size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(elemLen);
  if (count > 0) {
    copy->elems = static_cast<uint8_t*>(Grow(nullptr, bytes));
    if (bytes) std::memcpy(copy->elems, elems, bytes);
  }
  copy->count = count;
  // The copy has no spare capacity, so its first append reallocates.
  copy->capacity = count;
  return copy;
}

int64_t ListHdr::MemSize() const {
  // The extra element is the stored default: 10 elements of 4 bytes give 11 * 4 + 80 = 124 before
  // scratches.
  return (static_cast<int64_t>(count) + 1) * elemLen + 80 + ScratchMemSize();
}

// ------------------------------------------------------------ Datum

Datum::Datum(int type, const void* bytes, int size) : type(type), size(size) {
  // A datum answering DT_NOD or DT_LIS would be taken for a table or list.
  QM_ASSERT(type != DT_NOD && type != DT_LIS);
  QM_ASSERT(size >= 0);
  if (size > 0) {
    // Short values live inside the datum and need no allocation. `data` pointing at `small` is the
    // mark of that, and the destructor and Adopt test it before freeing.
    const bool fits = size <= static_cast<int>(sizeof small);
    data = fits ? small : static_cast<uint8_t*>(Grow(nullptr, static_cast<size_t>(size)));
    if (bytes)
      std::memcpy(data, bytes, static_cast<size_t>(size));
    else
      std::memset(data, 0, static_cast<size_t>(size));
  }
}

Datum::~Datum() {
  if (data != small) std::free(data);
}

NodeHdr* Datum::Clone() const { return new Datum(type, data, size); }

void Datum::Adopt(uint8_t* bytes, int n) {
  if (data != small) std::free(data);
  // The datum takes ownership without copying, and later releases the block with free, so it must
  // come from malloc or realloc. Even a short value then stays on the heap.
  data = bytes;
  size = n;
}
