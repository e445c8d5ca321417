// The tooltip entries of the preprocessor's tab buttons, registered at the
// front of the program's named tips before the main code runs.
#pragma once

#include "core/base/win32.h"

struct NamedToolTip;

enum PrepTip : int {
  kTipOpenMap, kTipReloadMap, kTipWriteMap, kTipOpenZazide, kTipOpenLens, kTipReloadLens,
  kTipFetchFov, kTipImportDist, kTipApplyStab, kTipRemoveStab, kTipAddAlpha, kPrepTipCount,
};

// Puts the eleven entries in front of the named tips, each linking to the
// head before it, so the last one ends up first. Once only; start-up runs it.
void RegisterPrepTooltips();
const NamedToolTip* PrepTipEntry(PrepTip which);
// Gives the tab's control the entry's text, translated when a translation
// is loaded.
void AttachPrepTip(HWND tab, int id, PrepTip which);
