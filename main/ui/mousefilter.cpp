#include "ui/mousefilter.h"

MouseFilterHook TheMouseFilterHook = nullptr;
