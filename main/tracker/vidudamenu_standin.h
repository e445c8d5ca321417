// The tile view's popup menu until the right-click menu template carries
// it: the same items, ids and order, built in code. Owned by the caller.
#pragma once

#include "platform/menu.h"

HMENU CreateVidudAMenu();
