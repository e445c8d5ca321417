// Stand-in panel calls of the camera view: see the header.
#include "camview/campanels_standin.h"

std::vector<CamPanelCall>& RecordedCamPanelCalls() {
  static std::vector<CamPanelCall> calls;
  return calls;
}

void SetScreenMatteColor(QilI*, int shot, int colour) {
  RecordedCamPanelCalls().push_back({4, shot, colour});
}
