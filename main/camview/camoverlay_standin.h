// Stand-in for the mouse overlays of scripts and tools until they land: the
// interface an overlay answers, and the scene interface's two slots (the
// script overlay, asked first, and the tool overlay), kept here per scene.
#pragma once

#include "platform/win32.h"

class QilI;

class CamMouseOverlay {
 public:
  virtual ~CamMouseOverlay() = default;
  // Non-zero when the message was consumed; 2: also no status line.
  virtual int OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual const char* Name() = 0;
};

// The slots hold no ownership; null when empty.
CamMouseOverlay*& ScriptCamOverlaySlot(QilI* scene);
CamMouseOverlay*& ToolCamOverlaySlot(QilI* scene);
