// A minimal store for the tree's tests: the uid index of WFPTreeStore and a
// transaction that keeps the records so a test can undo them.
#pragma once

#include <vector>

#include "core/undo.h"
#include "prefs/wfpreset.h"

class FakeTreeStore : public WFPTreeStore {
public:
  ~FakeTreeStore() override {
    for (int i = static_cast<int>(records.size()) - 1; i >= 0; --i) delete records[i];
  }
  void Put(IUndo* record) override {
    if (noUndo) {
      delete record;
      return;
    }
    records.push_back(record);
  }
  // Reverts every record from the last to the first and deletes them.
  void UndoAll() {
    for (int i = static_cast<int>(records.size()) - 1; i >= 0; --i) {
      records[i]->Undo();
      delete records[i];
    }
    records.clear();
  }
  // Keeps the changes made so far: their records are deleted unapplied.
  void Forget() {
    for (IUndo* r : records) delete r;
    records.clear();
  }
  int noUndo = 0;
  std::vector<IUndo*> records;
};

// A store root with sources as children, attached to a fake store, torn down
// in the right order (children deleted, root detached).
struct FakeTree {
  FakeTree() {
    root.isStoreRoot = 1;
    root.SetStore(&store);
  }
  ~FakeTree() {
    store.noUndo = 1;
    for (int i = root.ChildCount() - 1; i >= 0; --i) root.DeleteChild(i);
    root.SetStore(nullptr);
  }
  WFPreset* AddSource(const char* name) {
    WFPreset* s = new WFPreset;
    s->SetName(name);
    root.InsertChild(s, -1);
    return s;
  }
  FakeTreeStore store;
  WFPreset root;
};
