// What the camera view's tests see its clicks hand to the panels above it
// (through the view's hooks): coordinate picks and room changes.
#pragma once

#include <vector>

struct CamPanelCall {
  int kind;  // 1 coordinate pick, 3 room change
  int a, b;  // tracker, or room and flag
};

inline std::vector<CamPanelCall>& RecordedCamPanelCalls() {
  static std::vector<CamPanelCall> calls;
  return calls;
}
