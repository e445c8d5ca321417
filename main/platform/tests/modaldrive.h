// A window test whose modal dialogs (DialogBoxParam) are driven from the
// dialog hook: each test sets ModalDriver() to act on the dialog once it is
// up; a watchdog ends any dialog still running after ten seconds, so a test
// that forgets to close one fails instead of hanging.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"

// (dialog, template id), called once the dialog is up.
inline std::function<void(HWND, int)>& ModalDriver() {
  static std::function<void(HWND, int)> f;
  return f;
}

class ModalDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogDriveHook(DriveHook);
    watchdog_ = g_timeout_add(10000, Watchdog, nullptr);
  }
  void TearDown() override {
    g_source_remove(watchdog_);
    SetDialogDriveHook(nullptr);
    ModalDriver() = nullptr;
    WindowTest::TearDown();
  }

 private:
  static void DriveHook(HWND dialog, int id) {
    if (ModalDriver()) ModalDriver()(dialog, id);
  }
  static gboolean Watchdog(gpointer) {
    ADD_FAILURE() << "watchdog: a modal loop was still running";
    for (HWND w = GetDesktopWindow()->firstChild; w; w = w->nextSibling)
      if (w->dialogProc) EndDialog(w, -2);
    return G_SOURCE_REMOVE;
  }
  guint watchdog_ = 0;
};
