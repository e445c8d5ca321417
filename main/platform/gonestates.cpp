// The states of an accessible whose widget is gone. Several of GTK's
// accessibles (a window's, a label's, a button's) answer for a destroyed
// widget with no state set at all, others read the missing widget. The
// accessibility bridge keeps such an accessible while a reader holds it (it
// leases what it hands out) and, when no reader listened as the widget went,
// in the cache it hands whole to the next reader, whose read then takes
// states from nothing. Every accessible answers "defunct" instead, as GTK's
// widget accessible itself does.
#include <gtk/gtk.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/view_pvt.h"

namespace {

using StateSetMethod = AtkStateSet* (*)(AtkObject*);

// Each patched class's own method.
std::unordered_map<GType, StateSetMethod>& Originals() {
  static std::unordered_map<GType, StateSetMethod> originals;
  return originals;
}

// The methods under way, innermost last: a class's method that chains up to
// its parent class's comes back here for the same object, and goes on from
// the class above the one it ran.
std::vector<std::pair<AtkObject*, GType>>& Running() {
  static std::vector<std::pair<AtkObject*, GType>> running;
  return running;
}

AtkStateSet* DefunctStates() {
  AtkStateSet* set = atk_state_set_new();
  atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
  return set;
}

AtkStateSet* GoneAwareStates(AtkObject* acc) {
  if (GTK_IS_ACCESSIBLE(acc) && !gtk_accessible_get_widget(GTK_ACCESSIBLE(acc))) return DefunctStates();
  std::vector<std::pair<AtkObject*, GType>>& running = Running();
  GType from = G_OBJECT_TYPE(acc);
  if (!running.empty() && running.back().first == acc) from = g_type_parent(running.back().second);
  std::unordered_map<GType, StateSetMethod>& originals = Originals();
  for (GType t = from; t; t = g_type_parent(t)) {
    auto hit = originals.find(t);
    if (hit == originals.end()) continue;
    running.emplace_back(acc, t);
    AtkStateSet* set = hit->second(acc);
    running.pop_back();
    return set ? set : DefunctStates();
  }
  return DefunctStates();
}

void PatchClass(GType type) {
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type));
  if (!klass || !klass->ref_state_set || klass->ref_state_set == GoneAwareStates) return;
  // A class that only inherited its parent's method runs it as the parent:
  // kept as its own as well, the method would run once for each.
  auto parent = Originals().find(g_type_parent(type));
  if (parent == Originals().end() || parent->second != klass->ref_state_set) Originals()[type] = klass->ref_state_set;
  klass->ref_state_set = GoneAwareStates;
}

// The accessible classes GTK has set up so far, and those below them.
void PatchClassesFrom(GType type) {
  PatchClass(type);
  guint n = 0;
  GType* children = g_type_children(type, &n);
  for (guint i = 0; i < n; ++i) PatchClassesFrom(children[i]);
  g_free(children);
}

// A class set up after start-up is patched when one of its accessibles is
// told its widget went, before any reader can ask it for its states.
gboolean OnStateChange(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 3 || !G_VALUE_HOLDS_OBJECT(&values[0]) || !G_VALUE_HOLDS_BOOLEAN(&values[2])) return TRUE;
  GObject* acc = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!acc || !GTK_IS_ACCESSIBLE(acc) || !g_value_get_boolean(&values[2])) return TRUE;
  for (GType t = G_OBJECT_TYPE(acc); t && g_type_is_a(t, GTK_TYPE_ACCESSIBLE); t = g_type_parent(t)) PatchClass(t);
  return TRUE;
}

}  // namespace

void InstallGoneWidgetStates() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_type_class_ref(GTK_TYPE_ACCESSIBLE);
  PatchClassesFrom(GTK_TYPE_ACCESSIBLE);
  g_signal_add_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), g_quark_from_static_string("defunct"),
                             OnStateChange, nullptr, nullptr);
}
