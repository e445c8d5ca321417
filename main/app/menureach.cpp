#include "app/menureach.h"

#include "app/menu.h"
#include "app/menu_pvt.h"

// Kept short on purpose: an entry goes when its subsystem lands, and the
// menu tests fail on an entry whose command has no handler left.
const StandInCommand kStandInCommands[] = {
    // File
    {40808, "the script tools"},              // Project Tag Manager
    // Shot
    {40723, "the script tools"},              // Add Render Camera
    {40607, "the script tools"},              // Lens Master Calibration
    {40709, "the script tools"},              // Rectify Lens Grid
    {0, nullptr},
};

namespace {

bool IsStandIn(int id) {
  for (const StandInCommand* c = kStandInCommands; c->id; ++c)
    if (c->id == id) return true;
  return false;
}

}  // namespace

bool MenuCommandRuns(UINT command) {
  const int id = static_cast<int>(command);
  if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
    if (FindMenuHandler(id)) return !IsStandIn(id);
    return IsRightClickCommand(id);
  }
  // The dynamic ranges: their items are built at run time from what exists.
  static const struct {
    int first, last;
  } kDynamic[] = {{kObjectListBase, kSafeAreaBase - 1},  // objects, recent scenes, exporters, scripts
                  {kSafeAreaBase, kScriptBarBase + 99},
                  {kUndoHistoryBase, kUndoHistoryBase + 99},
                  {kExporterBase, kToolBase + 999},
                  {kCreationObjectBase, kCreationObjectBase + 99}};
  for (const auto& r : kDynamic)
    if (id >= r.first && id <= r.last) return true;
  return false;
}
