// The fixture of the window tests: a session connected to a fake listener
// that runs a synthetic window tree. The tree is a dialog of a label, the
// controls in its row and a button, over a main window with a button of
// the same caption.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/link/tests/fakewindows.h"

class WindowTree : public testing::Test {
 protected:
  enum { kMain, kDialog, kLabel, kEdge, kNear, kFar, kBelow, kMainOk, kDialogOk, kCount };
  void SetUp() override {
    Add({"Quillmere", "Main", 0, 0, 0, 1000, 800, -1});
    Add({"Preferences", "Dialog", 0, 100, 100, 500, 400, -1});
    Add({"Frame &Rate:\tF", "Static", 0, 10, 10, 60, 30, kDialog});
    Add({"", "Edit", 1000, 65, 0, 75, 20, kDialog});  // its middle lies on the label's top
    Add({"24", "Edit", 1001, 70, 12, 120, 28, kDialog});
    Add({"", "Edit", 1002, 130, 12, 180, 28, kDialog});
    Add({"", "Edit", 1003, 70, 40, 120, 60, kDialog});
    Add({"OK", "Butt", 1, 10, 700, 60, 720, kMain});
    Add({"OK", "Butt", 1, 10, 350, 60, 370, kDialog});
    tree.main = kMain;
    tree.popup = kDialog;
    main.SetScript([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(guard);
      if (onLine) onLine(line);
      return tree.Run(line);
    });
    ASSERT_TRUE(main.Connect(w.face));
  }
  void Add(FakeWindow f) { tree.Add(std::move(f)); }
  RCLAtom* Atom(int index) { return w.NewWindow(FakeWindows::Hex(index).c_str()); }
  size_t StackDepth() {
    w.face->Sync();  // every word sent has run
    std::lock_guard<std::mutex> hold(guard);
    return tree.stack.size();
  }
  FakeWindows& Tree() { return tree; }

  std::mutex guard;
  FakeWindows tree;
  std::function<void(const std::string&)> onLine;  // runs before each line, under the guard
  FakeListener main;
  RCLWorld w;
};
