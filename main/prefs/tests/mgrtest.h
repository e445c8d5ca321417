// Shared fixture of the preset manager and project window tests: a fresh
// store in private folders, a main window, the program's controls and the
// dialog hooks, with a watchdog on every modal loop.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"
#include "testing/blankwindow.h"

// Acts on each modal dialog (template id) once it is up.
inline std::function<void(HWND, int)>& MgrDriver() {
  static std::function<void(HWND, int)> f;
  return f;
}
// Answers message boxes: gets caption and text, returns the button.
inline std::function<int(const char*, const char*)>& BoxAnswer() {
  static std::function<int(const char*, const char*)> f;
  return f;
}

class MgrTest : public WindowTest, public PrivateStoreFolders {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterREdit();
    RegisterLister();
    RegisterStandInClass("Groupr");
  }
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    SetDialogDriveHook([](HWND dlg, int id) {
      if (MgrDriver()) MgrDriver()(dlg, id);
    });
    SetDialogAnswerHook([](int id, const char* caption, const char* text) {
      if (id == -1 && BoxAnswer()) return BoxAnswer()(caption ? caption : "", text ? text : "");
      return kNoAnswer;
    });
    watchdog = g_timeout_add(15000, Watchdog, nullptr);
    MainWindow = Top(20, 20, 1500, 1000, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(MainWindow, SW_SHOW);
  }
  void TearDown() override {
    g_source_remove(watchdog);
    SetDialogDriveHook(nullptr);
    SetDialogAnswerHook(nullptr);
    MgrDriver() = nullptr;
    BoxAnswer() = nullptr;
    MainWindow = nullptr;
    Leave();
    WindowTest::TearDown();
  }
  static gboolean Watchdog(gpointer) {
    ADD_FAILURE() << "watchdog: a modal loop was still running";
    for (HWND w = GetDesktopWindow()->firstChild; w; w = w->nextSibling)
      if (w->dialogProc) EndDialog(w, -2);
    return G_SOURCE_REMOVE;
  }
  // A new preset under `parent` in its own store step.
  WFPreset* AddPreset(WFPreset* parent, const char* name, const char* type = "Folder") {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPreset* p = new WFPreset;
    p->SetName(name);
    p->SetType(type);
    parent->InsertChild(p, -1);
    TheWFPStore->Accept("test preset");
    return p;
  }
  WFPreset* User() { return TheWFPStore->Source(WFSRC_USER); }

  guint watchdog = 0;
};
