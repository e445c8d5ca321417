// The movable toolbars' texts and fonts from the translation table and the
// preference fonts: the registered "xmltools" table and the "Toolbars"
// submenu title, handed down to the toolbars at start-up.
#pragma once

#include "ui/oglmovable.h"

struct NamedToolTip;
struct StringTable;

extern NamedToolTip TheToolbarsMenuTitle;  // "oglmovable.Toolbars"
extern StringTable TheXmlToolTips;         // "xmltools"

// The services with the translation lookups and the bar fonts filled in.
OGLToolbarServices ToolbarTextServices();
