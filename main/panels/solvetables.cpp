#include "panels/solvetables.h"

#include "panels/lockctl.h"
#include "panels/pathfilter.h"
#include "panels/solvepan.h"
#include "panels/solveropts.h"
#include "ui/panels/translate.h"

void RegisterSolverPanelTables() {
  // Each node prepends itself when first reached, so the order here is the
  // reverse of the registry's; statics make a repeated call a no-op.
  static ToolTipTable solverTips("solvepan", SolverPanelTips());
  static ToolTipTable filterTips("filter", PathFilterTips());
  static ToolTipTable lockTips("softlock", LockControlsTips());
  static GuiTable solverOptions("solveropts", SolverOptionRows(), kSolverOptionsRowCount);
}
