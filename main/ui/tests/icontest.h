// For the tests of panels and dialogs: whether a button shows its icon of
// the panels' shared icon sheet.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/window.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"

// Button `id` of `window` shows `cell` of the sheet in place of its caption,
// which stays `name` (null: not checked).
inline testing::AssertionResult ShowsSheetIcon(HWND window, int id, int cell, const char* name) {
  const Butt* b = ButtOf(GetDlgItem(window, id));
  if (!b) return testing::AssertionFailure() << "no button " << id;
  if (b->normalImage != PanelIconSheet().normal) return testing::AssertionFailure() << id << " shows no icon";
  if (b->defaultCell != cell) return testing::AssertionFailure() << id << " shows cell " << b->defaultCell;
  if (name && std::strcmp(b->caption.Text(), name) != 0)
    return testing::AssertionFailure() << id << " is named " << b->caption.Text();
  return testing::AssertionSuccess();
}
