#include "ui/vucache_standin.h"

#include <cstdint>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {
constexpr int kPrefVucacheMode = 332;
constexpr char kSettingsName[] = "Viewport Settings";
constexpr char kSettingsType[] = "Viewport Settings";

WFPreset* SettingsOf(int src, int noCreate) {
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(src), "Current", "CompletePreset", noCreate);
  return TheWFPStore->FindChildOfType(current, kSettingsName, kSettingsType, noCreate);
}
}  // namespace

void ResetSceneViewportSettings(VuCache*, QilI* scene, int force) {
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE || !TheWFPStore->MayCreate()) return;
  const int mode = PrefInt(kPrefVucacheMode);
  if (!force && mode == 0) {
    WFPreset* mine = SettingsOf(WFSRC_SCENE, 1);
    if (mine)
      for (int i = mine->ChildCount() - 1; i >= 0; --i) mine->DeleteChild(i);
    return;
  }
  bool foreign = false;
  if (mode == 2 && scene->GetSafeType(A_SCENE, ScnF::WriterId) == DT_LONG) {
    int64_t writer = 0;
    scene->Get(DT_LONG, &writer, 8, A_SCENE, ScnF::WriterId);
    foreign = writer != InstallationId();
  }
  if (!(force || mode == 1 || foreign)) return;
  WFPreset* user = SettingsOf(WFSRC_USER, 1);
  WFPreset* mine = SettingsOf(WFSRC_SCENE, user ? 0 : 1);
  if (!mine) return;
  if (user) {
    mine->CopyChildrenFrom(user, 1, 0);
  } else {
    for (int i = mine->ChildCount() - 1; i >= 0; --i) mine->DeleteChild(i);
  }
}
