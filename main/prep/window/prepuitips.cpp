// The preprocessor tabs' tooltip entries.
#include "prep/window/prepuitips.h"

#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"

namespace {

// The null is a constant initializer, set before gRegistered's initializer runs, so it cannot wipe
// out the pointer stored there.
NamedToolTip* gTips = nullptr;

// Registered while the program's statics are made, before main.
[[maybe_unused]] const bool gRegistered = (RegisterPrepTooltips(), true);

}  // namespace

// The array is a function-local static, so its constructors run on the first call only and the
// entries are not linked twice; a later call just stores the same pointer again. The rows must
// stay in the order of PrepTip, because PrepTipEntry uses the enum value as the index.
void RegisterPrepTooltips() {
  // Made in this order on the first call, each constructor linking its
  // entry in front of the list.
  static NamedToolTip tips[kPrepTipCount] = {
      {"prepui_open_map", "Open a colormap directly from a file on disk"},
      {"prepui_reloadmap", "Reload the selected colormap from the file on disk"},
      {"prepui_writemap",
       "Write a .cube colormap file based on the current level and color adjustment settings.When you apply this "
       "map, be sure to reset the color settings to their defaults."},
      {"prepui_open_zazide",
       "Open or close the Zazide curve-based color corrector. This button is blue if the Zazide color corrector "
       "is active. Right-click to turn off Zazide correction."},
      {"prepui_opnlens", "Open a lens profile directly from a file on disk"},
      {"prepui_reloadlens", "Reload the selected lens profile from the file on disk"},
      {"prepui_fetchfov", "Fetch the field of view curve from main lens panel, store in image preprocessor"},
      {"prepui_importdist", "Fetch the distortion value from main lens panel, store in image preprocessor"},
      {"prepui_applystab", "Apply selected effects permanently to tracker data"},
      {"prepui_removestab", "Remove selected effects added earlier to tracker data"},
      {"prepui_addalpha", "Add a separate image sequence as the alpha channel for the shot"},
  };
  gTips = tips;
}

// Registers first, so a call made while other statics are still being built also finds the table.
// A value outside the enum's entries, kPrepTipCount included, gives null.
const NamedToolTip* PrepTipEntry(PrepTip which) {
  RegisterPrepTooltips();
  return which >= 0 && which < kPrepTipCount ? &gTips[which] : nullptr;
}

// Does nothing when the tab has no control with this id or the entry does not exist.
void AttachPrepTip(HWND tab, int id, PrepTip which) {
  HWND control = GetDlgItem(tab, id);
  const NamedToolTip* entry = PrepTipEntry(which);
  if (control && entry) SetToolTipFromTable(control, entry);
}
