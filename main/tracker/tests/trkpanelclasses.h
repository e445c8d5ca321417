// The window classes a tracker panel's template needs, for the tests that
// open one.
#pragma once

#include "panels/spinner.h"
#include "panels/swatch.h"
#include "tracker/panels/trackvu.h"
#include "ui/panels/butt.h"
#include "ui/panels/redit.h"

inline void RegisterTrackerPanelClasses() {
  RegisterButt();
  RegisterSpinner();
  RegisterREdit();
  RegisterSwatch();
  RegisterTrackerView();
}
