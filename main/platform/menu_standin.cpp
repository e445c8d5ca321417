// Stand-in for the menu layer until it is built: no menu resource loads, so
// windows are created without menus.
#include "platform/window.h"

HMENU LoadMenu(HINSTANCE, int) { return nullptr; }
