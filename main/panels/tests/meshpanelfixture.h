// What the mesh panel tests share: meshes made and selected without undo,
// the file choice and the desktop opener answered by the test, and the
// message boxes recorded as "caption|text" and answered OK.
#pragma once

#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "panels/meshpanelhooks.h"
#include "panels/tests/lensfixture.h"
#include "platform/dlghook.h"

// The fixture swaps the panel's outside calls for lambdas that answer at once, so no file dialog,
// desktop program or message box waits for a user. The lambdas capture nothing and reach the test
// through the static Chosen, Opened and Boxes.
class MeshPanelFixture : public LensFixture {
protected:
  void SetUp() override {
    LensFixture::SetUp();
    qi.mainWindow = parent;
    // The real hooks are copied before any is replaced, so that TearDown can put them back.
    saved = TheMeshPanelHooks();
    // These are static and outlive a test, so they are emptied before each one.
    Chosen() = "";
    Opened().clear();
    Boxes().clear();
    TheMeshPanelHooks().chooseFile = [](int, Str* path, int, const char*, const char*, HWND,
                                        int) -> const char* {
      // With no path set, the choice returns null, as when no file is picked.
      if (Chosen().empty()) return nullptr;
      path->Set(Chosen().c_str());
      return path->Text();
    };
    TheMeshPanelHooks().shellOpen = [](HWND, const char*, const char* file, const char*, const char*,
                                       int) -> intptr_t {
      Opened().push_back(file);
      return 42;
    };
    oldHook = SetDialogAnswerHook([](int id, const char* caption, const char* text) {
      // Only message boxes, which arrive with id -1, are answered; other dialogs run as usual.
      if (id != -1) return kNoAnswer;
      Boxes().push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
      return IDOK;
    });
  }
  void TearDown() override {
    SetDialogAnswerHook(oldHook);
    TheMeshPanelHooks() = saved;
    LensFixture::TearDown();
  }
  // Meshes named "M0", "M1", ...; the first `selected` of them selected.
  std::vector<int> Meshes(int count, int selected) {
    std::vector<int> rows;
    Quiet([&] {
      for (int i = 0; i < count; ++i) {
        const int m = CreateMesh(&qi);
        qi.SetString(("M" + std::to_string(i)).c_str(), A_MESH, m, MeshF::Name);
        if (i < selected) SetMeshSelectedState(&qi, m, true);
        rows.push_back(m);
      }
    });
    return rows;
  }
  int MeshInt(int m, int field) { return qi.GetInt(A_MESH, m, field); }
  void SetMeshInt(int m, int field, int v) {
    Quiet([&] { qi.SetInt(v, A_MESH, m, field); });
  }
  bool Enabled(int id) {
    HWND w = Item(id);
    // A Butt keeps an enabled flag of its own, so that is read in place of the window's state.
    if (Butt* b = ButtOf(w)) return b->enabled != 0;
    return IsWindowEnabled(w) != 0;
  }

  static std::string& Chosen() {
    static std::string path;
    return path;
  }
  static std::vector<std::string>& Opened() {
    static std::vector<std::string> files;
    return files;
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }

  MeshPanelHooks saved{};
  DialogAnswerHook oldHook = nullptr;
};
