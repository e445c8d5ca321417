// The action-name table and the words that read it.
#include "script/listeneractions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "script/listener.h"
#include "ui/keymgr.h"

namespace {

constexpr int kCmdFindActionId = 183;
constexpr int kCmdFindActionById = 184;
constexpr int kCmdNthActionName = 185;

// The prefix of a key context's actions when their names carry none.
const char* ContextPrefix(int context) {
  switch (context) {
    case -2: return "Cam/";
    case -3: return "3D/";
    case -4: return "Persp/";
    case -5: return "Gred/";
    case -6: return "Simul/";
    case -7: return "PhaseView/";
    case -8: return "SolverOut/";
    case -9: return "AxisCtl/";
    case -10: return "Zazide/";
    case -11: return "WFPMgr/";
    case 0: return "Track/";
    case 2: return "Coord/";
    case 3: return "Lens/";
    case 4: return "Solve/";
    case 5: return "3D Obj/";
    case 6: return "Light/";
    case 7: return "Feature/";
    case 8: return "Roto/";
    case 9: return "Summary/";
    case 10: return "Flex/";
    case 12: return "Planar/";
    case 13: return "Planar2nd/";
    case 14: return "GeoHTrack/";
    default: return "";
  }
}

struct ActionTables {
  std::vector<std::string> names;  // owns the texts the entries point at
  std::vector<ActionNameEntry> byName, byId;
};

// The key table's main-context actions before "New" work in every window
// ("Any/"); a name that already holds a slash is a menu label of its own.
std::string ActionName(const KeyAction& a, bool anyWindow) {
  const std::string name = a.name;
  if (a.context == -1) return anyWindow && name.find('/') == std::string::npos ? "Any/" + name : name;
  const std::string prefix = ContextPrefix(a.context);
  return name.compare(0, prefix.size(), prefix) == 0 ? name : prefix + name;
}

ActionTables BuildTables() {
  ActionTables t;
  t.names.reserve(kBuiltinActionCount);
  std::vector<int> ids;
  bool anyWindow = true;
  for (const KeyAction& a : kBuiltinActions) {
    if (a.id < 0) continue;  // "NONE"
    if (a.context == -1 && std::strcmp(a.name, "New") == 0) anyWindow = false;
    t.names.push_back(ActionName(a, anyWindow));
    ids.push_back(a.id);
  }
  for (size_t k = 0; k < t.names.size(); ++k) t.byName.push_back({t.names[k].c_str(), ids[k]});
  std::sort(t.byName.begin(), t.byName.end(), [](const ActionNameEntry& a, const ActionNameEntry& b) {
    const int order = std::strcmp(a.name, b.name);
    return order != 0 ? order < 0 : a.id < b.id;
  });
  // Stable, so an id's first name in byte order is the one answered.
  t.byId = t.byName;
  std::stable_sort(t.byId.begin(), t.byId.end(),
                   [](const ActionNameEntry& a, const ActionNameEntry& b) { return a.id < b.id; });
  return t;
}

const ActionTables& Tables() {
  static const ActionTables tables = BuildTables();
  return tables;
}

}  // namespace

const ActionNameEntry* ActionsByName() { return Tables().byName.data(); }

int FindActionByName(const char* name) {
  const auto& v = Tables().byName;
  auto it = std::lower_bound(v.begin(), v.end(), name,
                             [](const ActionNameEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
  return it != v.end() && std::strcmp(it->name, name) == 0 ? static_cast<int>(it - v.begin()) : -1;
}

const char* FindActionNameById(int id) {
  const auto& v = Tables().byId;
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const ActionNameEntry& e, int i) { return e.id < i; });
  return it != v.end() && it->id == id ? it->name : nullptr;
}

bool ListenerActionCommand(ListenerClient* c, int code) {
  switch (code) {
    case kCmdFindActionId: {
      const std::string name = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      const int at = FindActionByName(name.c_str());
      ListenerPushInt(c, at < 0 ? -1 : ActionsByName()[at].id);
      return true;
    }
    case kCmdFindActionById: {
      const char* name = FindActionNameById(ListenerStackInt(c, 1));
      ListenerPop(c, 1);
      ListenerSendString(c, name ? name : "(unknown)");
      return true;
    }
    case kCmdNthActionName: {
      const int n = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      // Checked against the table as built, which the key table sizes.
      const bool inside = n >= 0 && static_cast<size_t>(n) < Tables().byName.size();
      ListenerSendString(c, inside ? ActionsByName()[n].name : "");
      return true;
    }
    default: return false;
  }
}
