/*
 * Holds the process-wide defaults: no filter installed, sticky buttons off.
 */
#include "ui/mousefilter.h"

MouseFilterHook TheMouseFilterHook = nullptr;
bool StickyButtonsEnabled = false;
