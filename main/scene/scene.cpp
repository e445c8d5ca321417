// The path interface of the scene database: every read and write of the node
// tree by path, each write with its undo record. Misuse is an assertion with
// the expression text of the check; nothing returns an error code.
#include "scene/scene.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/cp1252.h"
#include "scene/nodetab.h"
#include "scene/scenefile.h"
#include "scene/sceneundo.h"

#define SCENE_CHECK(cond, text)                        \
  do {                                                 \
    if (!(cond)) AssertFailAt(text, __FILE__, __LINE__); \
  } while (0)

namespace {
constexpr const char* kBound = "(unsigned int)idx < (unsigned int)cnt";

// The indices before the first -1.
int PathLen(const int* p, int max) {
  // Only -1 ends a path: (4, -1, 2, -1) has length 1, and the 2 is ignored. Another negative value
  // counts as an index.
  int n = 0;
  while (n < max && p[n] != -1) n++;
  return n;
}

// The casts let one compare refuse negative indexes too. The slot itself may be empty, so the
// result can be null and callers test it.
NodeHdr* SlotChecked(NodeTab* t, int idx) {
  SCENE_CHECK((unsigned int)idx < (unsigned int)t->Count(), kBound);
  return t->Slot(idx);
}

// The table holding the last index of the path: every index but the last
// leads through an existing table. For the slot-replacing writes.
NodeTab* TableContainer(NodeTab* root, const int* p, int n) {
  // The last index is not looked at here, so it may lie past the end of the table; ReplaceSlot
  // then grows it. A path of one index gives the root.
  NodeTab* t = root;
  for (int i = 0; i < n - 1; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    SCENE_CHECK(np && np->Type() == DT_NOD, "np && np->Type() == DT_NOD");
    t = static_cast<NodeTab*>(np);
  }
  return t;
}

// Where an insert, delete or swap works: a table, or a list when the path
// reaches one with exactly one index after it.
struct Target {
  // One of tab and list is set, the other stays null. idx is taken from the path unchecked, since
  // the allowed range differs: an insert may name the end, a swap needs a neighbour.
  NodeTab* tab = nullptr;
  ListHdr* list = nullptr;
  int idx = -1;
};

Target EditTarget(NodeTab* root, const int* p, int max) {
  int n = PathLen(p, max);
  SCENE_CHECK(n > 0, "a0 != -1");
  Target tg;
  NodeTab* t = root;
  // The loop stops before the last index, so what that one names does not matter. With a list at
  // (t, r, f), the path (t, r, f, 2) edits element 2 of the list, while (t, r, f) edits slot f of
  // the row and so the list as a whole.
  for (int i = 0; i < n - 1; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    SCENE_CHECK(np, "np");
    if (np->Type() == DT_LIS) {
      SCENE_CHECK(i + 1 == n - 1, "a1 != -1 && a2 == -1");
      tg.list = static_cast<ListHdr*>(np);
      tg.idx = p[n - 1];
      return tg;
    }
    SCENE_CHECK(np->Type() == DT_NOD, "np->Type() == DT_NOD");
    t = static_cast<NodeTab*>(np);
  }
  tg.tab = t;
  tg.idx = p[n - 1];
  return tg;
}

// The list a path names, every index before it through an existing table.
ListHdr* ListAt(NodeTab* root, const int* p, int max) {
  int n = PathLen(p, max);
  SCENE_CHECK(n > 0, "0");
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    if (i == n - 1) {
      SCENE_CHECK(np && np->Type() == DT_LIS, "0");
      return static_cast<ListHdr*>(np);
    }
    SCENE_CHECK(np && np->Type() == DT_NOD, "np->Type() == DT_NOD");
    t = static_cast<NodeTab*>(np);
  }
  return nullptr;
}

// The table or list a scratch operation names.
NodeHdr* ScratchNode(NodeTab* root, const int* p) {
  int n = PathLen(p, 4);
  NodeHdr* np = root;
  for (int i = 0; i < n; i++) {
    SCENE_CHECK(np && np->Type() == DT_NOD, "np && np->Type() == DT_NOD");
    np = SlotChecked(static_cast<NodeTab*>(np), p[i]);
  }
  SCENE_CHECK(np, "np");
  SCENE_CHECK(np->Scratches() != nullptr, "np->Type() == DT_NOD || np->Type() == DT_LIS");
  return np;
}

// A value's length fits its type as the file reader takes it: the record
// size of a fixed-size type, whole words of a word array. What is set is
// what a save writes, and a save must not write what the reader refuses.
bool FitsType(int ty, int len) {
  // UpgradedSize must give the length back unchanged, so a length it would alter is refused as
  // well. A DT_INTARRAY of 10 bytes fails because 10 % 4 is 2.
  const bool words = ty == DT_INTARRAY || ty == DT_KEYSEL || ty == DT_TEXALPHA;
  return len >= 0 && UpgradedSize(ty, len) == len && (!words || len % 4 == 0);
}

void CopyIn(void* dst, const void* src, int len) {
  if (len > 0) std::memcpy(dst, src, static_cast<size_t>(len));
}
}  // namespace

// ------------------------------------------------------------ slot writes

namespace {
// Replaces slot i of `t` by `node` with an NTabChgUndo keeping the old one.
NTabChgUndo* ReplaceSlot(NodeTab* t, int i, NodeHdr* node) {
  // The count is read before EnsureSlot can raise it, and the record takes the old node before the
  // slot is overwritten. The old node is not deleted here; the record holds it from now on. The
  // caller must Put the record.
  int oldCount = t->Count();
  t->EnsureSlot(i);
  NodeHdr*& slot = t->Slot(i);
  auto* record = new NTabChgUndo(t, i, slot, oldCount);
  slot = node;
  return record;
}
}  // namespace

// Replaces whatever the slot holds, a table or list included, which Set refuses to do. For a table
// of 3 slots and index 5, EnsureSlot makes room up to slot 5 and the record keeps the count 3.
void Scene::PutNode(NodeHdr* node, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  int n = PathLen(p, 4);
  SCENE_CHECK(n > 0, "a0 != -1");
  NodeTab* t = TableContainer(root, p, n);
  SCENE_CHECK(p[n - 1] >= 0, "a0 >= 0");
  Put(ReplaceSlot(t, p[n - 1], node));
}

void Scene::NewNodeTab(int a0, int a1, int a2, int a3) { PutNode(new NodeTab, a0, a1, a2, a3); }

void Scene::NewList(int ty, const void* def, int len, int a0, int a1, int a2, int a3) {
  SCENE_CHECK(len >= 0, "len >= 0");
  SCENE_CHECK(FitsType(ty, len), "the length fits the type");
  PutNode(new ListHdr(ty, def, len), a0, a1, a2, a3);
}

namespace {
// Two outcomes: a path with one index after a list overwrites that element in place, and a path
// through tables alone puts a new Datum in a slot. The same code serves four and five indices;
// typeText only words the type assertion.
void SetAt(Scene* db, int ty, const void* src, int len, const int* p, int max, const char* typeText) {
  int n = PathLen(p, max);
  SCENE_CHECK(n > 0, "a0 != -1");
  // A datum of a node-kind code would claim to be a table or list.
  SCENE_CHECK(ty != DT_NOD && ty != DT_LIS, "ty != DT_NOD && ty != DT_LIS");
  SCENE_CHECK(len >= 0, "len >= 0");
  SCENE_CHECK(FitsType(ty, len), "the length fits the type");
  NodeTab* t = db->root;
  for (int i = 0; i < n - 1; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    SCENE_CHECK(np, "np->Type() == DT_NOD");
    if (np->Type() == DT_LIS && i + 1 == n - 1) {
      auto* lh = static_cast<ListHdr*>(np);
      int idx = p[n - 1];
      SCENE_CHECK(idx >= 0 && lh->Elem_Type() == ty && lh->Elem_Len() == len,
                  "a0 >= 0 && lh->Elem_Type() == ty && lh->Elem_Len() == len");
      // Made before the list grows, so it takes the old count. Index 5 in a list of 2 elements
      // then pads it to 6, and the record still knows the 2.
      auto* record = new ListChgUndo(lh, idx, len, lh->Count());
      if (idx >= lh->Capacity()) lh->ReserveElems(idx + 1);
      if (idx >= lh->Count()) lh->PadToCount(idx + 1);
      if (src)
        CopyIn(record->NewBytes(), src, len);
      else if (len > 0)
        std::memset(record->NewBytes(), 0, static_cast<size_t>(len));
      CopyIn(record->OldBytes(), lh->Elem(idx), len);
      CopyIn(lh->Elem(idx), record->NewBytes(), len);
      db->Put(record);
      return;
    }
    SCENE_CHECK(np->Type() == DT_NOD, "0");
    t = static_cast<NodeTab*>(np);
  }
  int idx = p[n - 1];
  SCENE_CHECK(idx >= 0, "a0 >= 0");
  if (idx < t->Count()) {
    NodeHdr* xp = t->Slot(idx);
    // A value must not displace a whole table or list; PutNode is the way to replace those.
    SCENE_CHECK(!xp || (xp->Type() != DT_NOD && xp->Type() != DT_LIS),
                "!xp || (xp->Type() != DT_NOD && xp->Type() != DT_LIS)");
    if (xp) {
      int datumType = xp->Type();
      // DT_NUL on either side lets the type change. Storing a double over a DT_INT value fails,
      // but it works after a DT_NUL has been set there.
      SCENE_CHECK(ty == datumType || ty == DT_NUL || datumType == DT_NUL, typeText);
    }
  }
  // Each set makes a new Datum instead of writing into the old one. A pointer got earlier from
  // GetDatumPtr therefore still refers to the old value.
  auto* dm = new Datum(ty, src, len);
  db->Put(ReplaceSlot(t, idx, dm));
}
}  // namespace

void Scene::Set(int ty, const void* src, int len, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  SetAt(this, ty, src, len, p, 4, "ty == datumType || ty == DT_NUL || datumType == DT_NUL");
}

void Scene::Set5(int ty, const void* src, int len, int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  SetAt(this, ty, src, len, p, 5, "ty == dmt || ty == DT_NUL || dmt == DT_NUL");
}

void Scene::SetInt(int value, int a0, int a1, int a2, int a3) { Set(DT_INT, &value, 4, a0, a1, a2, a3); }

void Scene::SetDouble(double value, int a0, int a1, int a2, int a3) {
  Set(DT_DBL, &value, 8, a0, a1, a2, a3);
}

void Scene::SetString(const char* text, int a0, int a1, int a2, int a3) {
  if (!text) text = "";
  // The terminator counts in the length: "abc" is stored as 4 bytes, and null text as the single
  // byte of an empty string.
  Set(DT_STR, text, static_cast<int>(std::strlen(text)) + 1, a0, a1, a2, a3);
}

// ------------------------------------------------------------ insert, delete, swap

namespace {
void InsertAt(Scene* db, int num, const int* p, int max) {
  Target tg = EditTarget(db->root, p, max);
  if (tg.list) {
    ListHdr* lh = tg.list;
    // Unchecked in the original design; a bad index would move memory
    // outside the list.
    SCENE_CHECK((unsigned int)tg.idx <= (unsigned int)lh->Count(), "(unsigned int)idx <= (unsigned int)cnt");
    SCENE_CHECK(num >= 0, "num >= 0");
    // An index equal to the count is allowed and appends. The record is made first, since it needs
    // the count from before the insert.
    auto* record = new InsListUndo(lh, tg.idx, num, lh->Count());
    lh->InsertDefaults(num, tg.idx);
    db->Put(record);
    return;
  }
  NodeTab* t = tg.tab;
  SCENE_CHECK((unsigned int)tg.idx <= (unsigned int)t->Count(), "(unsigned int)idx <= (unsigned int)cnt");
  SCENE_CHECK(num >= 0, "num >= 0");
  auto* record = new InsNTUndo(t, tg.idx, num, t->Count());
  t->InsertNullSlots(tg.idx, num);
  db->Put(record);
}

void DeleteAt(Scene* db, int num, const int* p, int max) {
  Target tg = EditTarget(db->root, p, max);
  int i = tg.idx;
  if (tg.list) {
    ListHdr* lh = tg.list;
    int k = num;
    // The sum is formed in 64 bits because i + num can overflow an int when num is huge. In a list
    // of 5, index 3 and num 10 give k = 2.
    if (int64_t{i} + num > lh->Count()) k = lh->Count() - i;
    SCENE_CHECK(k >= 0, "num >= 0");
    if (k == 0) return;
    SCENE_CHECK(i >= 0, kBound);
    auto* record = new DelListUndo(lh, i, k, lh->Count());
    lh->RemoveElems(i, k);
    db->Put(record);
    return;
  }
  NodeTab* t = tg.tab;
  int k = num;
  if (int64_t{i} + num > t->Count()) k = t->Count() - i;
  // Each slot is emptied first through its own record, which keeps the removed node. DelNTUndo
  // gets just a position and counts, so without this step undo could not bring the nodes back.
  for (int j = i; j < i + k; j++) db->Put(ReplaceSlot(t, j, nullptr));
  auto* record = new DelNTUndo(t, i, k, t->Count());
  if (k > 0) t->RemoveSlots(i, k);
  db->Put(record);
}
}  // namespace

void Scene::Insert(int n, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  InsertAt(this, n, p, 4);
}

void Scene::Insert5(int n, int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  InsertAt(this, n, p, 5);
}

void Scene::Delete(int n, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  DeleteAt(this, n, p, 4);
}

void Scene::Delete5(int n, int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  DeleteAt(this, n, p, 5);
}

void Scene::SwapNext(int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  Target tg = EditTarget(root, p, 5);
  if (tg.list) {
    SCENE_CHECK(tg.idx >= 0 && tg.idx + 1 < tg.list->Count(), "idx+1 < lh->Count()");
    tg.list->SwapElems(tg.idx);
    // The record needs no bytes: swapping the same pair again restores the order.
    Put(new SwapListUndo(tg.list, tg.idx));
    return;
  }
  SCENE_CHECK(tg.idx >= 0 && tg.idx + 1 < tg.tab->Count(), "idx+1 < nt->Count()");
  tg.tab->SwapSlots(tg.idx);
  Put(new SwapNTUndo(tg.tab, tg.idx));
}

// ------------------------------------------------------------ list defaults

void Scene::SetDefault(int ty, const void* src, int len, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  ListHdr* lh = ListAt(root, p, 4);
  SCENE_CHECK(lh->Elem_Type() == ty && lh->Elem_Len() == len, "lh->Elem_Type() == ty && lh->Elem_Len() == len");
  // Existing elements stay as they are, but a read past the end of the list gives the default, so
  // its result changes at once. The record keeps both the old and the new bytes.
  auto* record = new ListDefaultUndo(lh, len);
  CopyIn(record->NewBytes(), src, len);
  CopyIn(record->OldBytes(), lh->Default(), len);
  CopyIn(lh->Default(), record->NewBytes(), len);
  Put(record);
}

void Scene::GetDefault(int ty, void* dst, int len, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  ListHdr* lh = ListAt(root, p, 4);
  SCENE_CHECK(lh->Elem_Type() == ty && lh->Elem_Len() == len, "lh->Elem_Type() == ty && lh->Elem_Len() == len");
  CopyIn(dst, lh->Default(), len);
}

void Scene::SetGrowth(int step, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  // Unlike SetDefault, this makes no undo record.
  ListAt(root, p, 4)->SetGrowth(step);
}

// ------------------------------------------------------------ reads

namespace {
void GetAt(NodeTab* root, int ty, void* dst, int len, const int* p, int max) {
  int n = PathLen(p, max);
  SCENE_CHECK(n > 0, "0");
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    SCENE_CHECK(np, "np");
    switch (np->Type()) {
      case DT_NOD:
        SCENE_CHECK(i < n - 1, "0");
        t = static_cast<NodeTab*>(np);
        continue;
      case DT_LIS: {
        auto* lh = static_cast<ListHdr*>(np);
        int e = i + 1 < n ? p[i + 1] : -1;
        SCENE_CHECK(e >= 0 && i + 2 == n && lh->Elem_Type() == ty && lh->Elem_Len() == len,
                    "a1 >= 0 && a2 == -1 && lh->Elem_Type() == ty && lh->Elem_Len() == len");
        // Past the end is not an error for a list: with 3 elements, index 7 reads the default. A
        // negative or absent index fails the check above.
        CopyIn(dst, e >= lh->Count() ? lh->Default() : lh->Elem(e), len);
        return;
      }
      default: {
        auto* dm = static_cast<Datum*>(np);
        SCENE_CHECK(i == n - 1 && dm->Elem_Len() == len, "a1 == -1 && dm->Elem_Len() == len");
        int dmt = dm->Type();
        SCENE_CHECK(ty == dmt || ty == DT_NUL || dmt == DT_NUL, "ty == dmt || ty == DT_NUL || dmt == DT_NUL");
        CopyIn(dst, dm->Data(), len);
        return;
      }
    }
  }
}
}  // namespace

void Scene::Get(int ty, void* dst, int len, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  GetAt(root, ty, dst, len, p, 4);
}

void Scene::Get5(int ty, void* dst, int len, int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  GetAt(root, ty, dst, len, p, 5);
}

int Scene::GetInt(int a0, int a1, int a2, int a3) {
  int v = 0;
  Get(DT_INT, &v, 4, a0, a1, a2, a3);
  return v;
}

double Scene::GetDouble(int a0, int a1, int a2, int a3) {
  double v = 0;
  Get(DT_DBL, &v, 8, a0, a1, a2, a3);
  return v;
}

void Scene::GetString(Str* out, int a0, int a1, int a2, int a3) {
  // The length comes first because Get wants it exact. An empty slot or a table gives 0 here, and
  // so an empty string, where Get would assert.
  int n = GetLen(a0, a1, a2, a3);
  if (n < 1) {
    out->Empty();
    return;
  }
  char local[Str::kLocal];
  char* buf = n <= Str::kLocal ? local : static_cast<char*>(std::malloc(static_cast<size_t>(n)));
  QM_ASSERT(buf != nullptr);
  Get(DT_STR, buf, n, a0, a1, a2, a3);
  // Closes the text even if the stored bytes lack a terminator: the 4 bytes "abcd" come out as
  // "abc".
  buf[n - 1] = 0;
  out->Set(buf);
  if (buf != local) std::free(buf);
}

namespace {
int TypeAt(NodeTab* root, const int* p, int max, bool safe) {
  int n = PathLen(p, max);
  // The empty path names the root, which is a table. An empty slot at the end of a path is DT_NUL
  // in both forms; the strict one asserts when indices follow it.
  if (n == 0) return DT_NOD;
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    bool last = i == n - 1;
    // The safe form reads paths made of file data: whatever does not lead
    // on (an index out of range, an empty slot or a value with indices
    // after it) is nothing there.
    if (safe && (unsigned int)p[i] >= (unsigned int)t->Count()) return DT_NUL;
    NodeHdr* np = SlotChecked(t, p[i]);
    if (!np) {
      if (safe) return DT_NUL;
      SCENE_CHECK(last, "a1 == -1");
      return DT_NUL;
    }
    switch (np->Type()) {
      case DT_LIS:
        // The index after a list is not checked, nor is one beyond it, so the element type comes
        // back even for an index past the end. That suits GetAt, which reads the default there.
        return last ? DT_LIS : static_cast<ListHdr*>(np)->Elem_Type();
      case DT_NOD:
        if (last) return DT_NOD;
        t = static_cast<NodeTab*>(np);
        continue;
      default:
        if (safe && !last) return DT_NUL;
        SCENE_CHECK(last, "a1 == -1");
        return np->Type();
    }
  }
  return DT_NUL;
}

int CountAt(NodeTab* root, const int* p, bool safe) {
  int n = PathLen(p, 4);
  if (n == 0) return root->Count();
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    bool last = i == n - 1;
    // As for the safe type: a path that does not lead to a table or a list
    // counts nothing.
    if (safe && (unsigned int)p[i] >= (unsigned int)t->Count()) return 0;
    NodeHdr* np = SlotChecked(t, p[i]);
    if (!np) {
      if (safe) return 0;
      SCENE_CHECK(last, "a1 == -1");
      return 0;
    }
    switch (np->Type()) {
      case DT_LIS:
        // Elements have no children, so an index after the list counts 0 in the safe form and
        // asserts in the strict one.
        if (safe && !last) return 0;
        SCENE_CHECK(last, "a1 == -1");
        return static_cast<ListHdr*>(np)->Count();
      case DT_NOD:
        if (last) return static_cast<NodeTab*>(np)->Count();
        t = static_cast<NodeTab*>(np);
        continue;
      default:
        if (safe) return 0;
        SCENE_CHECK(false, "np->Type() == DT_NOD");
    }
  }
  return 0;
}
}  // namespace

int Scene::GetType(int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  return TypeAt(root, p, 4, false);
}

int Scene::GetSafeType(int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  return TypeAt(root, p, 5, true);
}

int Scene::GetCount(int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  return CountAt(root, p, false);
}

int Scene::GetSafeCount(int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  return CountAt(root, p, true);
}

int Scene::GetLen(int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  int n = PathLen(p, 4);
  if (n == 0) return 0;
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    bool last = i == n - 1;
    NodeHdr* np = SlotChecked(t, p[i]);
    if (!np) {
      SCENE_CHECK(last, "a1 == -1");
      return 0;
    }
    switch (np->Type()) {
      case DT_LIS:
        // The size of one element, whether or not an index follows; GetCount gives the number of
        // elements.
        return static_cast<ListHdr*>(np)->Elem_Len();
      case DT_NOD:
        if (last) return 0;
        t = static_cast<NodeTab*>(np);
        continue;
      default:
        SCENE_CHECK(last, "a1 == -1");
        return static_cast<Datum*>(np)->Elem_Len();
    }
  }
  return 0;
}

// Walks strictly: an index out of range or a value on the way asserts. The last slot may be empty,
// giving null, and an empty path gives the root. The node stays part of the tree, so CopyNodes
// clones it.
NodeHdr* Scene::GetNode(int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  int n = PathLen(p, 4);
  NodeHdr* np = root;
  for (int i = 0; i < n; i++) {
    SCENE_CHECK(np && np->Type() == DT_NOD, "np && np->Type() == DT_NOD");
    np = SlotChecked(static_cast<NodeTab*>(np), p[i]);
  }
  return np;
}

// Gives direct access to the list's memory: changes made through the pointer get no undo record,
// and it should not be kept across calls that may grow or shrink the list.
void* Scene::GetElemPtr(int ty, int len, int a0, int a1, int a2, int a3, int a4) {
  const int p[5] = {a0, a1, a2, a3, a4};
  int n = PathLen(p, 5);
  SCENE_CHECK(n > 0, "0");
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    SCENE_CHECK(np, "np");
    int type = np->Type();
    if (type == DT_NOD) {
      SCENE_CHECK(i < n - 1, "0");
      t = static_cast<NodeTab*>(np);
      continue;
    }
    if (type != DT_LIS) return nullptr;  // a datum on the way
    auto* lh = static_cast<ListHdr*>(np);
    int e = i + 1 < n ? p[i + 1] : -1;
    SCENE_CHECK(lh->Elem_Type() == ty && lh->Elem_Len() == len && i + 2 >= n,
                "lh->Elem_Type() == ty && lh->Elem_Len() == len && a2 == -1");
    int cnt = lh->Count();
    // The first element of an empty list gives null instead of an assertion, so a caller can ask
    // for the start of a list that may be empty. Index 3 of 3 elements still asserts, unlike in
    // GetAt.
    if (e == 0 && cnt == 0) return nullptr;
    SCENE_CHECK(e >= 0 && e < cnt, "a1 >= 0 && a1 < cnt");
    return lh->Elem(e);
  }
  return nullptr;
}

void* Scene::GetDatumPtr(int ty, int len, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  int n = PathLen(p, 4);
  SCENE_CHECK(n > 0, "0");
  NodeTab* t = root;
  for (int i = 0; i < n; i++) {
    NodeHdr* np = SlotChecked(t, p[i]);
    SCENE_CHECK(np, "np");
    int type = np->Type();
    if (type == DT_LIS) return nullptr;
    if (type == DT_NOD) {
      SCENE_CHECK(i < n - 1, "0");
      t = static_cast<NodeTab*>(np);
      continue;
    }
    auto* dm = static_cast<Datum*>(np);
    SCENE_CHECK(i == n - 1 && dm->Elem_Len() == len, "a1 == -1 && dm->Elem_Len() == len");
    // Stricter than GetAt: DT_NUL does not match another type here.
    SCENE_CHECK(ty == type, "ty == dmt");
    return dm->Data();
  }
  return nullptr;
}

// ------------------------------------------------------------ scratch objects

NodeScratch* Scene::AddScratch(NodeScratch* scratch, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  NodeScratch** head = ScratchNode(root, p)->Scratches();
  // New objects go to the head of the chain, so FindScratch meets the latest one first when two
  // share an id. The chain takes the object over, as RemoveScratch deletes it, and no undo record
  // is made.
  scratch->next = *head;
  *head = scratch;
  return *head;
}

NodeScratch* Scene::FindScratch(int32_t id, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  for (NodeScratch* s = *ScratchNode(root, p)->Scratches(); s; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

NodeScratch* Scene::GetScratchList(int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  return *ScratchNode(root, p)->Scratches();
}

void Scene::RemoveScratch(NodeScratch* scratch, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  // `link` points at the pointer to the current object, so the head and a later object are
  // unlinked alike. An object that is not in this chain is left alone and not deleted.
  for (NodeScratch** link = ScratchNode(root, p)->Scratches(); *link; link = &(*link)->next) {
    if (*link != scratch) continue;
    *link = scratch->next;
    scratch->next = nullptr;
    delete scratch;
    return;
  }
}

int Scene::GetScratchInt(int32_t id, int a0, int a1, int a2, int a3) {
  NodeScratch* s = FindScratch(id, a0, a1, a2, a3);
  // A result of 0 can mean a stored 0 or no entry; FindScratch tells them apart.
  return s ? s->value : 0;
}

void Scene::SetScratchInt(int32_t id, int value, int a0, int a1, int a2, int a3) {
  NodeScratch* s = FindScratch(id, a0, a1, a2, a3);
  if (s) {
    s->value = value;
    return;
  }
  AddScratch(new NodeScratch(id, value), a0, a1, a2, a3);
}

// ------------------------------------------------------------ bulk operations

void Scene::CopyNodes(int n, Scene* source, ...) {
  // The arguments are two index lists, each closed by a negative value. (2, source, 5, 0, -1, 3,
  // 0, -1) copies node (3, 0) to (5, 0) and (3, 1) to (5, 1). A list of four indices takes no
  // closing value: the loop stops after the fourth, and a -1 there would be read as the start of
  // the next list.
  int dst[4] = {-1, -1, -1, -1};
  int src[4] = {-1, -1, -1, -1};
  va_list args;
  va_start(args, source);
  int nd = 0, ns = 0;
  for (; nd < 4; nd++) {
    int v = va_arg(args, int);
    if (v < 0) break;
    dst[nd] = v;
  }
  for (; ns < 4; ns++) {
    int v = va_arg(args, int);
    if (v < 0) break;
    src[ns] = v;
  }
  va_end(args);
  SCENE_CHECK(nd > 0 && ns > 0, "a0 != -1");
  for (int k = 0; k < n; k++) {
    NodeHdr* np = source->GetNode(src[0], src[1], src[2], src[3]);
    SCENE_CHECK(np, "np");
    // The clone keeps the two trees from sharing a node. Each node copied gets its own undo
    // record.
    PutNode(np->Clone(), dst[0], dst[1], dst[2], dst[3]);
    dst[nd - 1]++;
    src[ns - 1]++;
  }
}

int Scene::ConvertStringsToUtf8(int codePage, NodeTab* start) {
  if (codePage == 65001) return 0;
  NodeTab* t = start ? start : root;
  int converted = 0;
  for (int i = 0; i < t->Count(); i++) {
    NodeHdr* np = t->Slot(i);
    if (!np) continue;
    if (np->Type() == DT_NOD) {
      converted += ConvertStringsToUtf8(codePage, static_cast<NodeTab*>(np));
      continue;
    }
    if (np->Type() != DT_STR) continue;
    auto* dm = static_cast<Datum*>(np);
    int n = dm->Elem_Len();
    if (n < 1) continue;
    // The text cut at its last byte, which ought to be its terminator.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    QM_ASSERT(text != nullptr);
    std::memcpy(text, dm->Data(), static_cast<size_t>(n));
    text[n - 1] = 0;
    // Pure ASCII is the same in both encodings, so only text with a byte of 0x80 or above is
    // converted and given an undo record.
    bool high = false;
    for (const char* c = text; *c; c++)
      if (static_cast<unsigned char>(*c) >= 0x80) high = true;
    if (high) {
      char* utf8 = Cp1252ToUtf8(text);
      if (utf8 && std::strcmp(utf8, text) != 0) {
        // The UTF-8 text can be longer, so a new datum is made: the byte 0xE9 with its terminator
        // takes 2 bytes, and its UTF-8 form 0xC3 0xA9 takes 3.
        auto* fresh = new Datum(DT_STR, utf8, static_cast<int>(std::strlen(utf8)) + 1);
        Put(ReplaceSlot(t, i, fresh));
        converted++;
      }
      std::free(utf8);
    }
    std::free(text);
  }
  return converted;
}

void Scene::GetFirstShotFile(Str* out) {
  // Table 1 (shots), row 0, field 0 (the shot's image file), when present.
  const NodeHdr* np = root;
  // Once a step finds no table or no slot, np stays null for the remaining steps, so a scene
  // without shots drops through to firstShotFile without an assertion.
  for (int idx : {1, 0, 0}) {
    const auto* t = np && np->Type() == DT_NOD ? static_cast<const NodeTab*>(np) : nullptr;
    np = t && idx < t->Count() ? t->Slot(idx) : nullptr;
  }
  if (np && np->Type() == DT_STR && static_cast<const Datum*>(np)->Elem_Len() > 0) {
    GetString(out, 1, 0, 0);
    return;
  }
  *out = firstShotFile;
}
