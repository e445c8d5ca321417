// The states of an accessible whose widget is gone. A few of GTK's
// accessible classes answer for a destroyed widget with no state set at all
// (a window's, a button's, a toggle button's, a label's, an entry's, a check
// menu item's, an expander's), and a popover's reads the missing widget. The
// accessibility bridge keeps such an accessible while a reader holds it and,
// when no reader listened as the widget went, in the cache it hands whole to
// the next reader, whose read then takes states from nothing. Those classes
// answer "defunct" instead, as GTK's widget accessible itself does; what
// they answer for a live widget is left as it was.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <utility>

#include "platform/view_pvt.h"

namespace {

using StateSetMethod = AtkStateSet* (*)(AtkObject*);

struct GoneClass {
  GType (*type)();
  // Its method reads the widget, gone or not, so it is not run once the
  // widget is gone; it answers then as its parent classes' would.
  bool readsWidget;
};

constexpr GoneClass kGoneClasses[] = {
    {gtk_window_accessible_get_type, false},
    {gtk_button_accessible_get_type, false},
    {gtk_toggle_button_accessible_get_type, false},
    {gtk_label_accessible_get_type, false},
    {gtk_entry_accessible_get_type, false},
    {gtk_check_menu_item_accessible_get_type, false},
    {gtk_expander_accessible_get_type, false},
    {gtk_popover_accessible_get_type, true},
};
constexpr size_t kGoneClassCount = std::size(kGoneClasses);

// Each class's own method, as it was before it was wrapped.
StateSetMethod gOriginals[kGoneClassCount];

AtkStateSet* DefunctStates() {
  AtkStateSet* set = atk_state_set_new();
  atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
  return set;
}

// In place of no state set. "Transient" keeps the bridge from adding the
// accessible to its cache, as no state set did: one added there goes to
// every reader, at its index in its parent's children, over the live child
// a reader holds there.
AtkStateSet* GoneInsteadOfNothing() {
  AtkStateSet* set = DefunctStates();
  atk_state_set_add_state(set, ATK_STATE_TRANSIENT);
  return set;
}

// One wrapper per class, so a method that chains up to a wrapped parent
// class's reaches that class's own wrapper and original.
template <size_t I>
AtkStateSet* GoneAwareStates(AtkObject* acc) {
  if (kGoneClasses[I].readsWidget && !gtk_accessible_get_widget(GTK_ACCESSIBLE(acc)))
    return DefunctStates();
  AtkStateSet* set = gOriginals[I](acc);
  return set ? set : GoneInsteadOfNothing();
}

template <size_t... I>
constexpr std::array<StateSetMethod, kGoneClassCount> MakeWrappers(std::index_sequence<I...>) {
  return {GoneAwareStates<I>...};
}
constexpr std::array<StateSetMethod, kGoneClassCount> kWrappers =
    MakeWrappers(std::make_index_sequence<kGoneClassCount>());

// The class, and the classes below it made so far that took its method
// without one of their own; a class made later copies its parent's.
void Replace(GType type, StateSetMethod from, StateSetMethod to) {
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type));
  if (!klass || klass->ref_state_set != from) return;
  klass->ref_state_set = to;
  guint n = 0;
  GType* children = g_type_children(type, &n);
  for (guint i = 0; i < n; ++i) Replace(children[i], from, to);
  g_free(children);
}

}  // namespace

void InstallGoneWidgetStates() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (size_t i = 0; i < kGoneClassCount; ++i) {
    GType type = kGoneClasses[i].type();
    // Kept for the run: the wrapper lives in the class.
    auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(type));
    gOriginals[i] = klass->ref_state_set;
    Replace(type, gOriginals[i], kWrappers[i]);
  }
}
