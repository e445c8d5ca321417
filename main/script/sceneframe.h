// What the scene's script objects share. An item object names its item by
// row (and up to two further keys) and caches nothing: every read and write
// goes to the scene at that moment. A list object enumerates rows the same
// way every time it is asked. Deletion waits in the interpreter's pending
// lists until the run ends, so no row moves while a script holds objects.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "script/tmsref.h"

struct TmsAttr;

class QilItemThing : public TmsRef {
public:
  QilItemThing(Tamsel* interp, int line, int row, int second = 0, int third = 0)
      : TmsRef(interp, line), row(row), second(second), third(third) {}
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  // The difference of the first keys, then of the next ones.
  double Compare(TmsRef* other) override;
  // The names of the class's code, then the kind's user-defined attributes,
  // then its attribute table; a name none of them knows gives nothing.
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Into the kind's pending deletes, once; the scene is not changed.
  int Delete() override;
  int IsDeleted() override;

  int row, second, third;

protected:
  virtual int KeyCount() const { return 1; }
  // The row's scene table; -1 for a class without attributes, which gives
  // the base answers.
  virtual int SceneTable() const { return -1; }
  virtual const TmsAttr* Attributes() const { return nullptr; }
  virtual bool HasExtras() const { return SceneTable() >= 0; }
  // The kind's pending deletes; null for kinds a script cannot delete.
  virtual Tab<int>* Pending() { return nullptr; }
  // The row those lists hold.
  virtual int PendingRow() const { return row; }
  // The names computed in code ("willDelete" here); null when not one.
  virtual TmsRef* CodeAttr(const char* name, int line);
  // 1 stored, 0 refused, -1 not a name of code.
  virtual int SetCodeAttr(const char* name, TmsRef* value);
  template <class T>
  TmsRef* CloneAs() {
    return new T(interp, line, row, second, third);
  }
};

// A list of scene items: 1-based indexes, names compared exactly, and for
// the user-extensible kinds the three attribute methods.
class QilItemListThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  // A list without identity never equals another, not even itself.
  double Compare(TmsRef* other) override { return 1; }
  int ObjectCount() override;
  TmsRef* ObjectAt(int index, int line) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  // The rows enumerated now; -1 for a list whose enumeration is not built,
  // which gives the base answers.
  virtual int RowCount() { return -1; }
  // The row of the 0-based index.
  virtual int RowAt(int index) { return index; }
  virtual TmsRef* MakeItem(int row, int line) { return nullptr; }
  // The rows' table and their name field (-1: not a keyed list).
  virtual int ItemTable() const { return -1; }
  virtual int NameField() const { return -1; }
  // The kind whose user-defined attributes this list manages, -1 none.
  virtual int ExtraKind() const { return -1; }
  virtual const char* RangeError() const { return "object index out of range"; }
  template <class T>
  TmsRef* CloneAs() {
    return new T(interp, line);
  }
};

// A list of one owner's items, equal to another of the same owner.
class QilOwnerListThing : public QilItemListThing {
public:
  QilOwnerListThing(Tamsel* interp, int line, int owner) : QilItemListThing(interp, line), owner(owner) {}
  double Compare(TmsRef* other) override;
  int owner;

protected:
  template <class T>
  TmsRef* CloneAs() {
    return new T(interp, line, owner);
  }
};

// Runs fn(data) on the main thread, at once when called there.
void RunOnSceneThread(void (*fn)(void*), void* data);
bool OnOtherThread();
// The scene belongs to the main thread, whose views read it while a long
// call runs its script on a worker: a worker's access is sent there and
// waits for the answer.
template <class Fn>
auto OnSceneThread(Fn fn) -> decltype(fn()) {
  using Result = decltype(fn());
  struct Call {
    Fn* fn;
    Result result;
  } call{&fn, Result()};
  RunOnSceneThread(
      [](void* data) {
        auto* c = static_cast<Call*>(data);
        c->result = (*c->fn)();
      },
      &call);
  return call.result;
}

// Writes the type name and the row ("QilTrk 3").
void DescribeRow(TmsRef* thing, int row, char* buf);
