// An older layout written into a layout set of the preset store, where the
// view area and the newer manager read their layouts: the settings import
// converts the user's old list with it, and the older build shows its
// current layout through it.
#pragma once

#include "legacy/layoutfile.h"

struct ViewLayouts;

// The cursor's current layout takes the entry's panes (kind, rectangle and
// saved rectangle) in place of its own. Inside a store transaction.
void WriteLayoutPanes(ViewLayouts* c, const LayoutEntry& entry);
