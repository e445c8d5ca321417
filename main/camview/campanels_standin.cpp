// Stand-in panel calls of the camera view: see the header.
#include "camview/campanels_standin.h"

std::vector<CamPanelCall>& RecordedCamPanelCalls() {
  static std::vector<CamPanelCall> calls;
  return calls;
}

void CoordPanelPickTracker(QilI*, int tracker) { RecordedCamPanelCalls().push_back({1, tracker, 0}); }
void SetScreenMatteColor(QilI*, int shot, int colour) {
  RecordedCamPanelCalls().push_back({4, shot, colour});
}
