// The scene's view states or the preferences', the copies, and the older
// one-line view states.
#include <string>
#include <vector>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "ui/tests/vutest.h"
#include "ui/vucache.h"

namespace {

using Strings = std::vector<std::string>;

// Helpers for the one-line form: a text goes in, and the view state made from it comes back for
// inspection.
class VuPrefsTest : public VuTest {
 protected:
  // Preference 333 is written on every call, so a value from an earlier call in the same test
  // cannot linger. The result is the last child of the scene holder, which relies on the reader
  // appending its new state at the end.
  static WFPreset* ReadOld(const char* text, int placementsOnly = 0) {
    SetPref(333, placementsOnly);
    VuCache::ReadOldViewString(&TheVuCache, text, -1);
    return Holder()->Child(Holder()->ChildCount() - 1);
  }
  // Writes two lowercase hex digits per byte, so "ok" becomes 6f6b. A name containing a space
  // thereby stays one word in a text that is split at spaces.
  static std::string Hex(const char* text) {
    std::string out;
    char b[3];
    for (const char* p = text; *p; ++p) {
      // Without the cast a byte from 0x80 up could be sign-extended to eight digits, of which the
      // buffer would keep the first two.
      std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*p));
      out += b;
    }
    return out;
  }
};

TEST_F(VuPrefsTest, AnOldContentViewString) {
  WFPreset* p = ReadOld("40079 203 2 i zoom 3");
  EXPECT_STREQ(p->name.Text(), "Content View");
  EXPECT_STREQ(p->type.Text(), "Viewport Setting");
  EXPECT_EQ(Names(p),
            (Strings{"MenuID", "PrimaryPanel", "SecondaryPanel", "HWND", "FloatingState", "zoom"}));
  // The second number, 203, carries both panels: the primary one reads 3 and the secondary one
  // reads 1, not 2. The third number becomes FloatingState.
  EXPECT_EQ(IntOf(p, "PrimaryPanel"), 3);
  EXPECT_EQ(IntOf(p, "SecondaryPanel"), 1);
  EXPECT_EQ(IntOf(p, "FloatingState"), 2);
  EXPECT_EQ(IntOf(p, "zoom"), 3);
}

TEST_F(VuPrefsTest, OldTripleTypes) {
  const std::string name = Hex("My Bar");
  // The triples cover one type letter each, with a few odd values among them: a placement of three
  // numbers, a 64-bit integer, a point with a bad half, and q, a letter whose text is kept as it
  // stands.
  const std::string text = "40319 0 2 s vuc_name " + name +
                           " r placement 1,2,3 r usable 0,25,1920,1075 l big -12345678901 "
                           "p pan 1.5,x q odd as-is s label " +
                           Hex("ok") + "0 d gain 2.25";
  WFPreset* p = ReadOld(text.c_str());
  EXPECT_STREQ(p->name.Text(), "Scriptbar: My Bar");
  // The placement is missing because 1,2,3 is one number short of a rectangle. The vuc_name triple
  // does not appear under its own name; its decoded text ends up last, as SecondaryName, and also
  // in the preset's name.
  EXPECT_EQ(Names(p), (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState", "usable", "big",
                               "pan", "odd", "label", "gain", "SecondaryName"}));
  VuState s;
  s.Attach(p);
  Str str;
  s.GetString("SecondaryName", &str, "");
  EXPECT_STREQ(str.Text(), "My Bar");
  s.GetString("odd", &str, "");
  EXPECT_STREQ(str.Text(), "as-is");
  s.GetString("label", &str, "");
  EXPECT_STREQ(str.Text(), "ok");  // the last single digit 0 adds nothing
  int64_t big;
  s.GetI64("big", &big, 0);
  // The value needs more than 32 bits, so a detour through int would show here.
  EXPECT_EQ(big, -12345678901LL);
  double x, y;
  s.GetDoublePoint("pan", &x, &y, 0, 0);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, 0);  // a piece that is no number reads 0
  EXPECT_EQ(RectOf(p, "usable"), (RECT{0, 25, 1920, 1075}));
}

TEST_F(VuPrefsTest, PlacementsOnlyAndAllButPlacements) {
  // The same text is read three times. Value 1 keeps placement and windowstate, 2 keeps the rest,
  // and 7 keeps neither group. The four leading values are there each time.
  const char* text = "40611 0 2 r placement 1,2,300,400 i zoom 3 i windowstate 0";
  EXPECT_EQ(Names(ReadOld(text, 1)), (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState",
                                              "placement", "windowstate"}));
  EXPECT_EQ(Names(ReadOld(text, 2)),
            (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState", "zoom"}));
  EXPECT_EQ(Names(ReadOld(text, 7)),
            (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState"}));
}

TEST_F(VuPrefsTest, AStringEndingInATripleReadsEmptyParts) {
  WFPreset* p = ReadOld("40611 4 1 i zoom");
  EXPECT_EQ(IntOf(p, "InstanceNumber"), 4);
  // IntOf falls back to -999, so 0 means that zoom was stored with an empty value rather than left
  // out.
  EXPECT_EQ(IntOf(p, "zoom"), 0);
  WFPreset* q = ReadOld("");
  // Even an empty text makes a view state, with a menu id of 0.
  EXPECT_STREQ(q->name.Text(), "MenuID0");
}

// Which view states an opened scene ends with, by vucacheMode and writer.
TEST_F(VuPrefsTest, TheSceneOrThePreferencesByModeAndMachine) {
  // Mode 2 is the one where the writer matters: the scene wins if it was written here, the
  // preferences if elsewhere. Force brings in the preferences even in modes 0 and 3, which would
  // otherwise give nothing or the scene's own.
  const struct {
    int mode;
    bool here;
    int force;
    const char* want;  // the name of the one view state left, or "" for none
  } cases[] = {
      {0, true, 0, ""},       {1, true, 0, "prefs"}, {2, true, 0, "scene"}, {2, false, 0, "prefs"},
      {3, false, 0, "scene"}, {3, true, 1, "prefs"}, {0, true, 1, "prefs"},
  };
  QilI scene(0);
  NewScene(&scene);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << (c.here ? " here" : " elsewhere") << " force " << c.force);
    SetPref(332, c.mode);
    // Flipping the lowest bit yields an id that is certain to differ from this installation's.
    int64_t writer = InstallationId() ^ (c.here ? 0 : 1);
    scene.mondoDepth++;
    scene.Set(DT_LONG, &writer, 8, A_SCENE, ScnF::WriterId);
    scene.mondoDepth--;
    // Loading rewrites the scene holder, so both holders are filled again for each row.
    OneViewStateEach();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    VuCache::LoadSceneViewState(&TheVuCache, &scene, c.force);
    TheWFPStore->Accept("Load");
    WFPreset* h = Holder();
    if (!*c.want) {
      EXPECT_EQ(h->ChildCount(), 0);
      continue;
    }
    ASSERT_EQ(h->ChildCount(), 1);
    EXPECT_STREQ(h->Child(0)->name.Text(), c.want);
  }
}

TEST_F(VuPrefsTest, PlacementsAsPreferencesKeepOnlyPlacementValues) {
  const RECT frame{10, 20, 300, 400};
  WFPreset* p = AddState(40611, 0, 2, &frame);
  {
    // The inner scope ends this edit before the scene's states are copied below.
    VuState s;
    s.Begin("Settings", p);
    s.SetInt("zoom", 3);
  }
  SetSceneAsPreferences(1);
  WFPreset* user = Holder(WFSRC_USER);
  ASSERT_EQ(user->ChildCount(), 1);
  EXPECT_EQ(Names(user->Child(0)),
            (Strings{"MenuID", "InstanceNumber", "FloatingState", "placement"}));
  SetSceneAsPreferences(0);
  // The second copy replaces the first instead of adding to it: there is still one child, now with
  // zoom. The holder pointer stays valid, but the child is fetched anew after each call.
  ASSERT_EQ(user->ChildCount(), 1);
  EXPECT_EQ(IntOf(user->Child(0), "zoom"), 3);
  RemoveViewStatePreferences();
  EXPECT_EQ(user->ChildCount(), 0);
}

TEST_F(VuPrefsTest, SetSceneToPreferencesTakesThePreferencesUnlessNeverLoad) {
  ViewStateHook hook;
  // Passes the request on with fromPrefs in the role of force, the last column of numbers in the
  // table test above.
  hook.resetViewportSettings = [](QilI* s, int fromPrefs) {
    VuCache::LoadSceneViewState(&TheVuCache, s, fromPrefs);
  };
  InstallViewStateHook(hook);
  QilI scene(0);
  NewScene(&scene);
  for (int mode : {0, 3}) {
    SCOPED_TRACE(mode);
    SetPref(332, mode);
    OneViewStateEach();
    SetSceneToPreferences(&scene);
    WFPreset* h = Holder();
    bool found = false;
    for (int i = 0; i < h->ChildCount(); ++i)
      found |= h->Child(i)->name == (mode ? "prefs" : "scene");
    // In mode 0 the scene's own state must survive. In the table test a load in that mode removes
    // it with either force value, so finding it here means that no load took place.
    EXPECT_TRUE(found);
  }
  // The hook outlives the test, so it is emptied for the tests that follow.
  InstallViewStateHook({});
}

}  // namespace
