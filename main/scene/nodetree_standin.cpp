// Stand-in node tree and the few path operations the undo code and its tests
// need. Growth and size rules follow the database's own so undo sizes come
// out as they will.
#include "scene/nodetree_standin.h"

#include <cstdlib>
#include <cstring>

#include "core/assert.h"
#include "scene/scene.h"

// Slots from count up to capacity are not initialised, so the loop must stop at count. Empty slots
// hold null, which delete ignores.
NodeTab::~NodeTab() {
  for (int i = 0; i < count; i++) delete slots[i];
  std::free(slots);
}

NodeHdr*& NodeTab::Slot(int idx) {
  // The cast turns a negative index into a very large one, so a single comparison rejects both
  // ends: -1 becomes 4294967295.
  if ((unsigned int)idx >= (unsigned int)count)
    AssertFailAt("(unsigned int)idx < (unsigned int)cnt", __FILE__, __LINE__);
  return slots[idx];
}

void NodeTab::ReserveSlots(int n) {
  if (capacity >= n) return;
  // The spare room keeps repeated appends from reallocating each time: n = 10 gives 18 slots and n
  // = 40 gives 60.
  int grown = n < 33 ? n + 8 : n + n / 2;
  void* p = std::realloc(slots, sizeof(NodeHdr*) * static_cast<size_t>(grown));
  QM_ASSERT(p != nullptr);
  slots = static_cast<NodeHdr**>(p);
  capacity = grown;
}

void NodeTab::EnsureSlot(int i) {
  ReserveSlots(i + 1);
  // realloc leaves added slots unset, so each is nulled as the count passes it. An index already
  // below the count changes nothing.
  for (; count <= i; count++) slots[count] = nullptr;
}

NodeHdr* NodeTab::Clone() const {
  NodeTab* copy = new NodeTab;
  copy->ReserveSlots(count);
  copy->count = count;
  for (int i = 0; i < count; i++) copy->slots[i] = slots[i] ? slots[i]->Clone() : nullptr;
  return copy;
}

int64_t NodeTab::MemSize() const {
  // Counts used slots, not capacity. Three slots holding a single int datum come to 24 + 48 + 44 =
  // 116 bytes.
  int64_t size = 8 * static_cast<int64_t>(count) + 48;
  for (int i = 0; i < count; i++)
    if (slots[i]) size += slots[i]->MemSize();
  return size;
}

Datum::Datum(int type, const void* bytes, int size) : type(type), size(size), data(nullptr) {
  if (size > 0) {
    data = new unsigned char[size];
    std::memcpy(data, bytes, static_cast<size_t>(size));
  }
}

Datum::~Datum() { delete[] data; }

NodeHdr* Datum::Clone() const { return new Datum(type, data, size); }

namespace {
// The table holding the last index of the path and that index; null when a
// table on the way is missing. With `make`, missing tables are created, each
// as a recorded change of its own.
NodeTab* ContainerOf(Scene* db, const int path[4], int* last, bool make) {
  // A path ends at its first -1 or after four entries, so {15, 2, -1, -1} gives n = 2.
  int n = 0;
  while (n < 4 && path[n] != -1) n++;
  QM_ASSERT(n > 0);
  NodeTab* tab = db->root;
  int sub[4] = {-1, -1, -1, -1};
  for (int i = 0; i < n - 1; i++) {
    sub[i] = path[i];
    int idx = path[i];
    if (idx >= tab->Count() || !tab->Slot(idx)) {
      if (!make) return nullptr;
      tab->EnsureSlot(idx);
      tab->Slot(idx) = new NodeTab;
      // sub holds the path only as far as the new table, so the record undoes just that slot. It
      // keeps null because nothing was there before.
      db->Put(new NTabChgUndo(db, sub, nullptr));
    }
    NodeHdr* child = tab->Slot(idx);
    if (child->Type() != DT_NOD) return nullptr;
    tab = static_cast<NodeTab*>(child);
  }
  *last = path[n - 1];
  return tab;
}

NodeHdr* NodeAt(Scene* db, const int path[4]) {
  if (path[0] == -1) return db->root;
  int last;
  NodeTab* tab = ContainerOf(db, path, &last, false);
  if (!tab || last >= tab->Count()) return nullptr;
  return tab->Slot(last);
}
}  // namespace

NTabChgUndo::NTabChgUndo(Scene* scene, const int p[4], NodeHdr* kept) : scene(scene), kept(kept) {
  std::memcpy(path, p, sizeof path);
}

NTabChgUndo::~NTabChgUndo() { delete kept; }

void NTabChgUndo::GetName(Str* out) { out->Set("NTabChgUndo"); }

int64_t NTabChgUndo::Size() { return 32 + (kept ? kept->MemSize() : 0); }

// Undo and Redo share this exchange, since swapping twice restores the first state. Ownership
// moves with the pointers, so no node is copied or deleted here.
void NTabChgUndo::Swap() {
  int last;
  NodeTab* tab = ContainerOf(scene, path, &last, false);
  QM_ASSERT(tab != nullptr);
  tab->EnsureSlot(last);
  NodeHdr* was = tab->Slot(last);
  tab->Slot(last) = kept;
  kept = was;
}

void Scene::SetInt(int value, int a0, int a1, int a2, int a3) {
  const int path[4] = {a0, a1, a2, a3};
  int last;
  NodeTab* tab = ContainerOf(this, path, &last, true);
  QM_ASSERT(tab != nullptr);
  tab->EnsureSlot(last);
  NodeHdr* old = tab->Slot(last);
  tab->Slot(last) = new Datum(DT_INT, &value, 4);
  // The old node passes to the record and must not be deleted here. It is null if the slot was
  // empty.
  Put(new NTabChgUndo(this, path, old));
}

int Scene::GetInt(int a0, int a1, int a2, int a3) {
  const int path[4] = {a0, a1, a2, a3};
  NodeHdr* node = NodeAt(this, path);
  // A missing node and one of another type both read as 0, so callers cannot tell them from a
  // stored 0.
  if (!node || node->Type() != DT_INT) return 0;
  int value;
  std::memcpy(&value, static_cast<Datum*>(node)->data, 4);
  return value;
}

int Scene::GetCount(int a0, int a1, int a2, int a3) {
  const int path[4] = {a0, a1, a2, a3};
  NodeHdr* node = NodeAt(this, path);
  if (!node || node->Type() != DT_NOD) return 0;
  return static_cast<NodeTab*>(node)->Count();
}
