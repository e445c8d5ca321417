// Stand-in for what a camera view click hands to a tool not built yet: the
// keying tool's screen-matte colour. It records its call (tests record
// the coordinate pick, kind 1, and the room change, kind 3, through the
// camera view's hooks).
#pragma once

#include <vector>

class QilI;

struct CamPanelCall {
  int kind;  // 1 coordinate pick, 3 room change, 4 screen-matte colour
  int a, b;  // tracker, or room and flag, or shot and colour
};

void SetScreenMatteColor(QilI* scene, int shot, int colour);
std::vector<CamPanelCall>& RecordedCamPanelCalls();
