// A new scene's view states: the preferences' under every vucacheMode.
#include <gtest/gtest.h>

#include "app/appentry.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/vutest.h"

namespace {

using NewSceneViews = VuTest;

// Modes 0 and 3 keep or drop a scene's own on opening; a new scene has
// none worth keeping, so it takes the preferences' in every mode.
TEST_F(NewSceneViews, TakeThePreferencesViewStatesInEveryMode) {
  QilI scene(0);
  NewScene(&scene);
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    SetPref(332, mode);
    OneViewStateEach();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ResetNewSceneViewports(&scene);
    TheWFPStore->Accept("New scene");
    WFPreset* h = Holder();
    ASSERT_EQ(h->ChildCount(), 1);
    EXPECT_STREQ(h->Child(0)->name.Text(), "prefs");
  }
}

}  // namespace
