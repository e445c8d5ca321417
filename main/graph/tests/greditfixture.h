// The graph editor's window tests' fixture: a scene with one camera on a
// shot of frames 0 to 99, windows opened on it and closed after each test,
// view states emptied, and an unbound test node whose values are functions
// of the frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "graph/channel.h"
#include "graph/editor/gredit.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/vucache.h"

// A node of a test tree: unbound, its exposure its own, `values` channels of
// range index 1 (-1 .. 1), each a function of the frame over 0 .. 99.
class TestNode : public ChannelNode {
 public:
  TestNode(GreditCore* context, const char* name, int values)
      : ChannelNode(context), name(name), values(values) {}
  void GetName(Str* out) override { *out = name; }
  int Flags() override { return flags; }
  bool IsSelected() override { return selected; }
  bool IsExposed(int) override { return exposed; }
  void SetExposed(int, bool on) override { exposed = on; }
  int NChild() override { return static_cast<int>(kids.size()); }
  ChannelNode* NewChild(int index) override { return kids[static_cast<size_t>(index)](); }
  int NChannel() override { return values; }
  void ChannelName(int value, Str* out) override {
    if (value == 0)
      *out = "U. Pos";
    else
      out->Printf("V%d", value);
  }
  int GetChannelRangeIndex(int) override { return 1; }
  int GetChannelOffsetIndex(int value) override { return value; }
  int Fetch(int first, int last, Tab<ChannelData*>* out) override {
    out->Clear();
    for (int v = 0; v < values; ++v) {
      ChannelData* d = new ChannelData;
      d->value = v;
      d->colour = colour;
      d->Size(first, last - first + 1);
      for (int f = std::max(first, 0); f <= std::min(last, 99); ++f) {
        if (!has(f)) continue;
        d->status[f - first] = f == keyAt ? 2 : 1;
        d->values[f - first] = static_cast<float>(sample(v, f));
      }
      out->Add(d);
    }
    return out->Count();
  }

  const char* name;
  int values;
  int flags = 0;
  bool selected = false;
  bool exposed = true;
  int colour = 0x0000FF;
  int keyAt = -1;                                           // a key on every channel there
  std::function<bool(int)> has = [](int) { return true; };  // frames with a value
  std::function<double(int, int)> sample = [](int, int) { return 0.0; };
  std::vector<std::function<ChannelNode*()>> kids;
};

inline void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Graph editor test preference");
}

class GreditWindowTest : public ::testing::Test {
 protected:
  GreditWindowTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
    RegisterGreditClass();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.activeObject = cam;
    GreditLast() = GreditLastSettings{};
    GreditLastFloatingRect() = RECT{0, 0, 0, 0};
    SetPref(299, 1);
    SetPref(294, 1);
    // View states outlive a test: each starts without stored settings.
    for (int view = 0; view <= 5; ++view) EditState(view, [](VuState& s) { s.RemoveSettings(); });
  }
  void TearDown() override {
    for (HWND w : opened)
      if (IsWindow(w)) DestroyWindow(w);
    scene.mondoDepth--;
  }
  Gredit* Open(int view, int width = 700, int height = 400) {
    GreditCreate create{&scene, view};
    HWND w = CreateWindowEx(0, kGreditClass, "Graph Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                            10, width, height, nullptr, nullptr, nullptr, &create);
    opened.push_back(w);
    return GreditOf(w);
  }
  // A 900 by 400 window in graphs mode, laid out.
  Gredit* OpenGraphs() {
    Gredit* g = Open(0, 900, 400);
    if (g) {
      g->graff = 1;
      g->Layout(g->hwnd);
    }
    return g;
  }
  // The editor's view state, for reading and for hand edits.
  void EditState(int view, const std::function<void(VuState&)>& edit) {
    VuState state;
    ASSERT_TRUE(
        VuCache::OpenWindowState(&TheVuCache, &state, kGreditWindowKind, view, view != 0, nullptr));
    edit(state);
  }
  QilI scene;
  ObjRef cam;
  std::vector<HWND> opened;
};
