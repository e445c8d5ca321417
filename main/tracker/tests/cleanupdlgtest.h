// The small solved scene under a private X server for the dialogs of the
// clean-up and coalescing tools: the controls registered, the view-state
// holders made, and helpers to press buttons and move spinners.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "tracker/tests/cleanupscene.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/vucache.h"

inline std::string WindowText(HWND w, int id = 0) {
  char text[160] = {};
  if (id)
    GetDlgItemText(w, id, text, sizeof text);
  else
    GetWindowText(w, text, sizeof text);
  return text;
}

class ToolDialogTest : public CleanupSceneOn<WindowTest> {
protected:
  static void SetUpTestSuite() {
    CleanupSceneOn<WindowTest>::SetUpTestSuite();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
    RegisterSpinner();
  }
  void SetUp() override {
    CleanupSceneOn<WindowTest>::SetUp();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    VuHolder(WFSRC_SCENE);
    TheWFPStore->Accept("holders");
    scene.activeObject = cam;
  }
  void TearDown() override {
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    SetDialogAnswerHook(nullptr);
    SetDialogDriveHook(nullptr);
    if (scene.holding) scene.Cancel();
    CleanupSceneOn<WindowTest>::TearDown();
  }
  // Real undo steps from here on.
  void Recording() {
    scene.mondoDepth = 0;
    scene.FlushUndo();
  }
  void Click(int id) { SendMessage(dialog, WM_COMMAND, id, 0); }
  void Spin(int id, double value, WPARAM flags = SPN_CHANGED) {
    SpinnerOf(GetDlgItem(dialog, id))->value = value;
    SendMessage(dialog, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | flags, 0);
  }
  std::string LastUndo() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? name.Text() : "";
  }

  HWND dialog = nullptr;
};
