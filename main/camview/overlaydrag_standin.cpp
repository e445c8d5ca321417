// The camera views' drag state stand-in: see the header.
#include "camview/overlaydrag_standin.h"

#include <map>

namespace {
struct DragState {
  int mouseMode = 0;
  Tab<Point> lasso;
};
std::map<QilI*, DragState>& States() {
  static std::map<QilI*, DragState> states;
  return states;
}
}  // namespace

int& CamViewsMouseMode(QilI* scene) { return States()[scene].mouseMode; }
Tab<Point>& CamViewsLasso(QilI* scene) { return States()[scene].lasso; }
