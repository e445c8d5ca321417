// The perspective view's tooltips: what lies under the mouse, a toolbar
// button first, then a viewport note, then any pickable item.
#pragma once

#include "core/base/str.h"
#include "ui/panels/tooltip.h"

class Perspect;

// Makes every new perspective view carry a PerttipHolder.
void InstallPerspectTips();

// Longest tip shown.
inline constexpr int kPerspTipMax = 511;

// The tip at client point (x, y); false when there is none.
bool PerspectTipText(Perspect* view, int x, int y, Str* out);

class PerttipHolder : public OGLTip {
public:
  explicit PerttipHolder(Perspect* owner) : owner(owner) {}
  char* GetTipText(HWND wnd, POINT pt) override;
  void RedrawOwner() override;

  Perspect* owner;  // not owned
};
