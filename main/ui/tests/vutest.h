// A fresh preset store with the holders of the scene and user sources, one
// injected 1920 x 1080 display (a 1920 x 1050 work area at (0, 25)), and
// helpers to read view states.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/tests/wintest.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "ui/vucache.h"
#include "ui/vudisplays.h"

// Base for the view state tests. SetUp builds the store between Enter and Leave, and the static
// helpers work on the holders made there, so they need a completed SetUp.
class VuTest : public WindowTest, public PrivateStoreFolders {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    VuHolder(WFSRC_SCENE);
    VuHolder(WFSRC_USER);
    TheWFPStore->Accept("Test holders");
    // Creating the holders was itself a unit. Dropping the history lets Units count just what a
    // test does.
    TheWFPStore->ClearHistory();
    InjectDisplays({{{0, 0, 1920, 1080}, {0, 25, 1920, 1075}}});
    InstallVuOpeners({});
  }
  void TearDown() override {
    // Openers and displays are shared by the whole process, so both are emptied before the next
    // fixture runs.
    InstallVuOpeners({});
    InjectDisplays({});
    WindowTest::TearDown();
    Leave();
  }

  static WFPreset* Holder(int src = WFSRC_SCENE) { return VuHolder(src, 1); }
  static int Units() { return TheWFPStore->undoable.Count(); }
  // Wraps the change in its own unit, which a test that counts units has to reckon with.
  static void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test preference");
  }
  // One view state named "scene" in the scene source, one named "prefs" in
  // the user source.
  static void OneViewStateEach() {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    for (int src : {WFSRC_SCENE, WFSRC_USER}) {
      WFPreset* h = VuHolder(src);
      // Deletes from the end, so the remaining indexes stay valid.
      for (int i = h->ChildCount() - 1; i >= 0; --i) h->DeleteChild(i);
      WFPreset* p = new WFPreset;
      p->SetName(src == WFSRC_SCENE ? "scene" : "prefs");
      h->InsertChild(p, -1);
    }
    TheWFPStore->Accept("One view state each");
  }
  HWND Window(int x = 100, int y = 100, int w = 300, int h = 200) {
    HWND hwnd = Make(CreateWindowEx(0, "QmTest", "", WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr,
                                    nullptr, nullptr, nullptr));
    return hwnd;
  }
  // The value names of a view state, in order.
  static std::vector<std::string> Names(const WFPreset* p) {
    std::vector<std::string> out;
    for (int i = 0; i < p->ValueCount(); ++i) out.push_back(p->Value(i)->name);
    return out;
  }
  static RECT RectOf(WFPreset* p, const char* name, bool* found = nullptr) {
    VuState s;
    s.Attach(p);
    // These coordinates are also the default handed to GetRect, so a missing value returns them
    // and cannot pass for a real display rectangle.
    RECT r{-1, -1, -1, -1};
    const bool ok = s.GetRect(name, &r, r);
    if (found) *found = ok;
    return r;
  }
  // The unlikely default tells a missing value from a stored 0.
  static int IntOf(WFPreset* p, const char* name, int fallback = -999) {
    VuState s;
    s.Attach(p);
    int v;
    s.GetInt(name, &v, fallback);
    return v;
  }
  // Appends a view state with the given values (inside its own unit).
  static WFPreset* AddState(int menuId, int instance, int floating, const RECT* placement = nullptr,
                            const RECT* monitor = nullptr, const RECT* usable = nullptr) {
    WFPreset* p = new WFPreset;
    p->SetType("Viewport Setting");
    VuState s;
    s.Begin("Test state", p);
    s.SetInt("MenuID", menuId);
    s.SetInt("InstanceNumber", instance);
    s.SetInt("FloatingState", floating);
    // A null pointer leaves the value out altogether, which is how tests build states without a
    // monitor or work area.
    if (placement) s.SetRect("placement", *placement);
    if (monitor) s.SetRect("monitor", *monitor);
    if (usable) s.SetRect("usable", *usable);
    // The preset is filled before it joins the holder, and there is no matching delete: the holder
    // has it from here on.
    Holder()->InsertChild(p, -1);
    return p;
  }
};

// Stands beside RECT in the global namespace, where the test macros can find it by argument
// lookup.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets a failed comparison print coordinates instead of raw bytes.
inline std::ostream& operator<<(std::ostream& o, const RECT& r) {
  return o << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
