#include "ui/appcursor.h"

#include "platform/cursor.h"

HCURSOR AppArrowCursor() { return LoadCursor(nullptr, IDC_ARROW); }

HCURSOR AppSizeAllCursor() { return AppArrowCursor(); }
