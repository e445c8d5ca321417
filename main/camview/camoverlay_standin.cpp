// Stand-in overlay slots: see the header.
#include "camview/camoverlay_standin.h"

#include <map>
#include <utility>

namespace {

// Keys the slot pairs by scene pointer, creating a pair of nulls at first use; returned references
// stay valid as the map grows.
std::pair<CamMouseOverlay*, CamMouseOverlay*>& Slots(QilI* scene) {
  static std::map<QilI*, std::pair<CamMouseOverlay*, CamMouseOverlay*>> slots;
  return slots[scene];
}

}  // namespace

CamMouseOverlay*& ScriptCamOverlaySlot(QilI* scene) { return Slots(scene).first; }
CamMouseOverlay*& ToolCamOverlaySlot(QilI* scene) { return Slots(scene).second; }
