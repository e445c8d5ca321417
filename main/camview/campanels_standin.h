// Stand-ins for what a camera view click hands to panels not built yet: the
// coordinate panel's tracker pick and the keying tool's screen-matte colour. Each records its call (tests record
// the room change, kind 3, through the camera view's room hook).
#pragma once

#include <vector>

class QilI;

struct CamPanelCall {
  int kind;  // 1 coordinate pick, 3 room change, 4 screen-matte colour
  int a, b;  // tracker, or room and flag, or shot and colour
};

void CoordPanelPickTracker(QilI* scene, int tracker);
void SetScreenMatteColor(QilI* scene, int shot, int colour);
std::vector<CamPanelCall>& RecordedCamPanelCalls();
