// The shared answers of the scene's script objects: comparison by keys,
// attribute resolution, pending deletion and the list pattern.
#include "script/sceneframe.h"

#include <cstdio>
#include <cstring>

#include "platform/message.h"
#include "scene/qili.h"
#include "script/attrtable.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

// Orders by the first KeyCount() keys, at most three; the first difference decides. With two keys,
// {4, 2} against {4, 5} gives -3. Null or an object of another class gives 1.
double QilItemThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilItemThing*>(other);
  if (!o) return 1;
  const int mine[3] = {row, second, third}, theirs[3] = {o->row, o->second, o->third};
  // Widened to double before subtracting, so keys far apart cannot overflow an int.
  for (int i = 0; i < KeyCount(); ++i)
    if (mine[i] != theirs[i]) return static_cast<double>(mine[i]) - theirs[i];
  return 0;
}

// Null means the name is not handled here, and GetAttr goes on to the table.
TmsRef* QilItemThing::CodeAttr(const char* name, int line) {
  if (Pending() && std::strcmp(name, "willDelete") == 0) return NewDoubleThing(interp, line, IsDeleted());
  return nullptr;
}

// Returns -1 for a name it does not handle, so SetAttr keeps looking. A null value or one that
// converts to 0 clears the mark.
int QilItemThing::SetCodeAttr(const char* name, TmsRef* value) {
  if (!Pending() || std::strcmp(name, "willDelete") != 0) return -1;
  Tamsel::SetPendingDelete(*Pending(), PendingRow(), value && TmsToInt(value->ToDouble()) != 0);
  return 1;
}

TmsRef* QilItemThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  // Comes before CheckRow, so willDelete is answered without the row having to pass that check.
  if (TmsRef* r = CodeAttr(name, at)) return r;
  const int table = SceneTable();
  if (table < 0) return TmsRef::GetAttr(name, at);
  if (!interp || !interp->CheckRow(table, row, at)) return nullptr;
  TmsRef* r = nullptr;
  // Extra attributes are tried first, so one hides a table attribute of the same name.
  if (HasExtras() && interp->GetExtraAttr(table, row, ExtraAttrField(table), name, &r)) {
    r->line = at;
    return r;
  }
  return interp->GetTableAttr(name, Attributes(), at, table, row, -1);
}

int QilItemThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  const int code = SetCodeAttr(name, value);
  if (code >= 0) return code;
  const int table = SceneTable();
  if (table < 0) return TmsRef::SetAttr(name, value, target);
  if (!interp || !interp->CheckRow(table, row, line)) return 0;
  if (HasExtras() && interp->SetExtraAttr(table, row, ExtraAttrField(table), name, value)) return 1;
  return interp->SetTableAttr(value, name, Attributes(), line, table, row, -1);
}

// Only marks the row in the pending list; setting willDelete to 0 takes the mark off again.
// Returns 0 when the item has no such list.
int QilItemThing::Delete() {
  Tab<int>* list = Pending();
  if (!list) return 0;
  Tamsel::SetPendingDelete(*list, PendingRow(), 1);
  return 1;
}

int QilItemThing::IsDeleted() {
  Tab<int>* list = Pending();
  return list ? Tamsel::IsPendingDelete(*list, PendingRow()) : 0;
}

// A negative RowCount() means the rows are not served here and the base class answers; 0 is a
// valid empty list.
int QilItemListThing::ObjectCount() {
  if (OnOtherThread()) return OnSceneThread([&] { return ObjectCount(); });
  const int n = RowCount();
  return n < 0 ? TmsRef::ObjectCount() : n;
}

TmsRef* QilItemListThing::ObjectAt(int index, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return ObjectAt(index, at); });
  const int n = RowCount();
  if (n < 0) return TmsRef::ObjectAt(index, at);
  // Scripts count from 1 and RowAt from 0: with three rows, index 3 reads RowAt(2), while 0 and 4
  // raise the range error.
  if (index < 1 || index > n) {
    Tamsel::ExecError(interp, RangeError(), at);
    return nullptr;
  }
  return MakeItem(RowAt(index - 1), at);
}

// Scans the rows in order for an exact, case-sensitive name, so the first of several duplicates
// wins. A key that is not text raises an error; a name not found gives null silently.
TmsRef* QilItemListThing::KeyedGet(TmsRef* key, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return KeyedGet(key, at); });
  const int field = NameField();
  if (field < 0 || RowCount() < 0) return TmsRef::KeyedGet(key, at);
  if (!key || key->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative key", at);
    return nullptr;
  }
  Str wanted, name;
  key->ToStr(wanted);
  QilI* scene = interp ? interp->scene : nullptr;
  const int n = RowCount();
  for (int i = 0; scene && i < n; ++i) {
    const int row = RowAt(i);
    if (scene->GetSafeType(ItemTable(), row, field) != DT_STR) continue;
    scene->GetString(&name, ItemTable(), row, field);
    if (std::strcmp(name.Text(), wanted.Text()) == 0) return MakeItem(row, at);
  }
  return nullptr;
}

// A negative ExtraKind() skips the extra-attribute methods and leaves the call to the base class.
TmsRef* QilItemListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  const int kind = ExtraKind();
  TmsRef* result = nullptr;
  if (kind >= 0 && interp && interp->CallExtraAttrMethod(name, kind, ExtraAttrField(kind), args, &result)) {
    if (result) result->line = at;
    return result;
  }
  return TmsRef::Call(name, args, at);
}

double QilOwnerListThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilOwnerListThing*>(other);
  return o ? static_cast<double>(owner) - o->owner : 1;
}

// False once a call has been moved to the main thread, so the repeated member call runs its body
// instead of forwarding again.
bool OnOtherThread() { return !IsMainThread(); }

// The job lives on this stack frame, so CallOnMainThread must not return before fn has run.
void RunOnSceneThread(void (*fn)(void*), void* data) {
  struct Job {
    void (*fn)(void*);
    void* data;
  } job{fn, data};
  CallOnMainThread(
      [](void* p) -> LRESULT {
        auto* j = static_cast<Job*>(p);
        j->fn(j->data);
        return 0;
      },
      &job);
}

// The caller's buffer must hold 256 bytes; longer text is cut and still terminated.
void DescribeRow(TmsRef* thing, int row, char* buf) { std::snprintf(buf, 256, "%s %d", thing->TypeName(), row); }
