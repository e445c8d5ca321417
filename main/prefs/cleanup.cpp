#include "prefs/cleanup.h"

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

namespace {
constexpr char kSaveTag[] = "Begin() at Main/scene/CleanupParams::28";
}

void CleanupParams::SaveToPrefs(WFPrefs* prefs) const {
  WFPStore* store = TheWFPStore;
  const bool opened = !store->HoldingHere() && store->noUndo == 0;
  if (opened) store->Begin(kSaveTag);
  prefs->SetDouble(kPrefCleanupBadFrameThres, badFrameThres);
  prefs->SetDouble(kPrefCleanupBadFraction, badFraction);
  prefs->SetDouble(kPrefCleanupTotalErrThres, totalErrThres);
  prefs->SetInt(minFrames, kPrefCleanupMinFrames);
  prefs->SetDouble(kPrefCleanupMinShift, minShift);
  prefs->SetInt(fixes, kPrefCleanupFixes);
  prefs->SetInt(showing, kPrefCleanupShowing);
  if (opened) store->Accept("Save cleanup settings");
}

void CleanupParams::LoadFromPrefs(WFPrefs* prefs) {
  badFrameThres = prefs->GetDouble(kPrefCleanupBadFrameThres);
  badFraction = prefs->GetDouble(kPrefCleanupBadFraction);
  totalErrThres = prefs->GetDouble(kPrefCleanupTotalErrThres);
  minFrames = prefs->GetInt(kPrefCleanupMinFrames);
  minShift = prefs->GetDouble(kPrefCleanupMinShift);
  fixes = prefs->GetInt(kPrefCleanupFixes);
  showing = prefs->GetInt(kPrefCleanupShowing);
}
