// Stand-in of the preprocessor window until its curve pane is built: a
// curve pane that never opens.
#include "prep/prepui.h"
#include "ui/analytics.h"

void ShowZazide(PrepUI*, int mode) {
  if (mode != 2) Analytics::Event(&TheAnalytics, "ShowZazide", "Mode", mode ? "1" : "0");
}
