// A window test whose modal dialogs are driven from the dialog hook: each
// test sets Driver() to act on the dialog once it is up; a watchdog cancels
// a dialog that is still running after ten seconds.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/commdlg.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"

// The file chooser keeps its settings through GSettings and asks GIO about
// volumes; under the private X server there is no session bus for either, so
// both stay in the process.
struct QuietSession {
  QuietSession() {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("GIO_USE_VOLUME_MONITOR", "unix", 1);
  }
};
inline QuietSession gQuietSession;

inline std::function<void(int)>& Driver() {
  static std::function<void(int)> f;
  return f;
}

class DialogDriveTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogDriveHook(DriveHook);
    watchdog_ = g_timeout_add(10000, Watchdog, nullptr);
  }
  void TearDown() override {
    g_source_remove(watchdog_);
    SetDialogDriveHook(nullptr);
    Driver() = nullptr;
    WindowTest::TearDown();
  }

 private:
  static void DriveHook(HWND, int id) {
    if (Driver()) Driver()(id);
  }
  static gboolean Watchdog(gpointer) {
    ADD_FAILURE() << "watchdog: a dialog was still running";
    CancelCommonDialog();
    return G_SOURCE_REMOVE;
  }
  guint watchdog_ = 0;
};
