// Stand-ins for the image preprocessor and colour until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void RegisterPrepView();
void RegisterZazide();
void LoadColorMapConfig();
class ColorLutManager {
public:
  ColorLutManager();
  void Scan();
};
extern ColorLutManager* TheColorLutManager;

// Resize anchors of a dialog's controls: flag 1 grows the height, 2 grows
// the width, 4 moves down, 8 moves right, each by the change of the
// dialog's client size since the rectangles were recorded.
struct AnchorRow {
  int id;
  int flags;
  RECT rect;  // dialog client coordinates when recorded
};
// Records each row's control rectangle and the dialog's client size.
void RecordAnchors(HWND dialog, AnchorRow* rows, int count, SIZE* client);
void ApplyAnchor(HWND dialog, const AnchorRow* rows, int count, SIZE recorded);
