// The window classes a tracker panel's template needs, for the tests that
// open one.
#pragma once

#include "panels/spinner.h"
#include "panels/swatch.h"
#include "tracker/trackvu.h"
#include "ui/butt.h"
#include "ui/redit.h"

inline void RegisterTrackerPanelClasses() {
  RegisterButt();
  RegisterSpinner();
  RegisterREdit();
  RegisterSwatch();
  RegisterTrackerView();
}
