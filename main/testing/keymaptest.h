// The key map for tests of code that shows keys: the built-in contexts, key
// names and actions with only the bindings a test gives, no file read or
// written. The destructor leaves the map without bindings again.
#pragma once

#include <initializer_list>
#include <utility>

#include "ui/keymgr.h"

class TestKeyMap {
 public:
  // Each binding: a key value (code | kKeyShift, kKeyControl, kKeyCommand)
  // and the action's name.
  explicit TestKeyMap(std::initializer_list<std::pair<int, const char*>> keys = {}) {
    TheKeyMgr.BuildContextsAndNames();
    TheKeyMgr.BuildRegistry({}, {}, {});
    TheKeyMgr.bindings.SetCount(0);
    for (const auto& k : keys) TheKeyMgr.SetKeyBinding(k.first, k.second);
  }
  ~TestKeyMap() { TheKeyMgr.bindings.SetCount(0); }
  TestKeyMap(const TestKeyMap&) = delete;
  TestKeyMap& operator=(const TestKeyMap&) = delete;
};
