// A window test whose modal dialogs (DialogBoxParam) are driven from the
// dialog hook: each test sets ModalDriver() to act on the dialog once it is
// up; a watchdog of its own ends each dialog still running ten seconds
// after it came up, so a test that forgets to close one fails instead of
// hanging, and a test that runs many dialogs gives each its full time.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <deque>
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
  }
  void TearDown() override {
    // Only the watchdogs that have not fired are still sources.
    for (Watch& w : Watches())
      if (w.id) g_source_remove(w.id);
    Watches().clear();
    WatchdogMs() = kWatchdogMs;
    SetDialogDriveHook(nullptr);
    ModalDriver() = nullptr;
    WindowTest::TearDown();
  }

  // How long each dialog may run; a test may shorten it.
  static constexpr int kWatchdogMs = 10000;
  static int& WatchdogMs() {
    static int ms = kWatchdogMs;
    return ms;
  }

 private:
  struct Watch {
    HWND dialog;
    guint id;
  };
  // Stable addresses: each watchdog's data is its entry.
  static std::deque<Watch>& Watches() {
    static std::deque<Watch> watches;
    return watches;
  }
  static void DriveHook(HWND dialog, int id) {
    Watch& w = Watches().emplace_back(Watch{dialog, 0});
    w.id = g_timeout_add(WatchdogMs(), Watchdog, &w);
    if (ModalDriver()) ModalDriver()(dialog, id);
    // A dialog the driver ended needs no more watching (nor one that had
    // its record before): its record goes back to the pool once its loop
    // ends, and a later dialog may come to have it.
    if (IsDialogRunning(dialog)) return;
    for (Watch& other : Watches()) {
      if (other.dialog != dialog || !other.id) continue;
      g_source_remove(other.id);
      other.id = 0;
    }
  }
  static gboolean Watchdog(gpointer data) {
    Watch* w = static_cast<Watch*>(data);
    w->id = 0;  // fired: tear-down must not remove it again
    for (HWND d = GetDesktopWindow()->firstChild; d; d = d->nextSibling) {
      if (d != w->dialog || !IsDialogRunning(d)) continue;
      ADD_FAILURE() << "watchdog: a modal dialog was still running after " << WatchdogMs() << " ms";
      EndDialog(d, -2);
    }
    return G_SOURCE_REMOVE;
  }
};
