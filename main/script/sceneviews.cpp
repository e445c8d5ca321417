// What the scene object shows of the views: the current selection as script
// objects, and the monitors the window placements are kept for.
#include <cstring>
#include <memory>

#include "curves/access/flexthing.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "script/geomthings.h"
#include "script/sceneitems.h"
#include "script/scenething_pvt.h"
#include "script/values.h"
#include "ui/vucache.h"

namespace {

// A light's or curve's item code: the row in the high half and part -1,
// the whole item; -1 (no item) for a row that does not fit.
int WholeItemCode(int row) { return row >= 0 && row < 32768 ? (row << 16) | 0xFFFF : -1; }

struct ScriptKind {
  const char* type;
  int kind;
};
// The value's selection kind by its type; objects are cameras or moving
// objects by their row, which the selection item decides.
constexpr ScriptKind kSelectable[] = {
    {"QilObj", KIND_OBJECT},   {"QilTrk", KIND_TRACKER}, {"QilMesh", KIND_MESH},
    {"QilLite", KIND_LIGHT},   {"QilExtraPt", KIND_EXTRA}, {"QilFlex", KIND_FLEX},
    {"QilCurve", KIND_CURVE},  {"QilCheckline", KIND_CHECKLINE},
};

int ItemCode(int kind, const QilItemThing* item) {
  switch (kind) {
    case KIND_LIGHT:
    case KIND_CURVE: return WholeItemCode(item->row);
    case KIND_FLEX: return FlexThingCode(item->row);
    case KIND_CHECKLINE:
      return item->row >= 0 && item->row < 8192 && item->second >= 0 && item->second < 65536
                 ? item->row * 262144 + item->second * 4
                 : -1;
    default: return item->row;
  }
}

TmsRef* ScriptItemOf(Tamsel* interp, Thing* t, int line) {
  switch (t->GetKind()) {
    case KIND_TRACKER:
    case KIND_LOCK: return new QilTrkThing(interp, line, t->GetCode());
    case KIND_EXTRA: return new QilExtraPtThing(interp, line, t->GetCode());
    case KIND_MESH: return new QilMeshThing(interp, line, t->GetCode());
    case KIND_CAMERA:
    case KIND_OBJECT: return new QilObjThing(interp, line, t->GetObject().row);
    case KIND_LIGHT: return new QilLiteThing(interp, line, t->GetIndex());
    case KIND_FLEX: return new QilFlexThing(interp, line, t->GetFlex());
    case KIND_CURVE: return new QilCurveThing(interp, line, t->GetCurve());
    case KIND_CHECKLINE: return new QilChecklineThing(interp, line, t->GetOwnerObject().row, t->GetIndex());
    default: return nullptr;
  }
}

// "mon<d><suffix>" with d from 0 to 3: d, else -1.
int MonitorIndex(const char* name, const char* suffix) {
  if (std::strncmp(name, "mon", 3) != 0 || name[3] < '0' || name[3] > '3') return -1;
  return std::strcmp(name + 4, suffix) == 0 ? name[3] - '0' : -1;
}

}  // namespace

TmsRef* SceneSelectionThing(Tamsel* interp, QilI* scene, int line) {
  std::unique_ptr<Thing> t(GetSelectionThing(scene));
  return t ? ScriptItemOf(interp, t.get(), line) : nullptr;
}

void SelectSceneItem(QilI* scene, TmsRef* value) {
  std::unique_ptr<Thing> item;
  for (const ScriptKind& k : kSelectable) {
    if (!value || std::strcmp(value->TypeName(), k.type) != 0) continue;
    item.reset(MakeCheckedThing(scene, k.kind, ItemCode(k.kind, static_cast<QilItemThing*>(value))));
    break;
  }
  SelectThing(scene, item.get());
}

bool SceneMonitorAttr(Tamsel* interp, const char* name, int line, TmsRef** out) {
  const int position = MonitorIndex(name, "Position"), size = MonitorIndex(name, "Size");
  const bool count = std::strcmp(name, "nMonitor") == 0 || std::strcmp(name, "nMonitors") == 0;
  if (!count && position < 0 && size < 0) return false;
  VuCache::RefreshDisplays(&TheVuCache, 0);
  const std::vector<RECT>& list = TheVuCache.displays;
  if (count) {
    *out = NewDoubleThing(interp, line, static_cast<double>(list.size()));
    return true;
  }
  const int i = position >= 0 ? position : size;
  double xy[2] = {0, 0};
  if (i < static_cast<int>(list.size())) {
    const RECT& r = list[i];
    xy[0] = position >= 0 ? r.left : r.right - r.left;
    xy[1] = position >= 0 ? r.top : r.bottom - r.top;
  }
  *out = NewPointThing(interp, xy, line);
  return true;
}
