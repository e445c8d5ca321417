#include "app/menureach.h"

#include "app/menu.h"
#include "app/menu_pvt.h"

bool MenuCommandRuns(UINT command) {
  const int id = static_cast<int>(command);
  // The assistant's helper items have no handler: their work is the
  // command notes the main window sends its snooping clients.
  constexpr int kFirstParluneHelper = 40530, kLastParluneHelper = 40535;
  if (id >= kFirstParluneHelper && id <= kLastParluneHelper) return true;
  if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
    if (FindMenuHandler(id)) return true;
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
