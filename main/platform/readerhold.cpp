// A reader's actions and edits on a window behind the innermost modal loop.
// Pointer and keys are held there by the event handler, but the
// accessibility bridge calls GTK's accessibles directly: a native drop-down
// list would open on a reader's press and a field would take the text a
// reader sets. Every accessible class's acting methods (press, edit, select,
// set a value, take the focus) are wrapped here, GTK's own and the
// program's, as each class is made; behind a modal window the wrapper does
// nothing and answers failure where the method can.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>
#include <type_traits>

#include "platform/inputhold_pvt.h"
#include "platform/menu_pvt.h"
#include "platform/view_pvt.h"

namespace {

// What a class's interface held before it was wrapped, by the class that
// made it; a class made later that takes its parent's methods finds them
// at its parent.
template <typename Iface>
std::map<GType, Iface>& Originals() {
  static auto& originals =
      *new std::map<GType, Iface>();  // UI thread only, as GTK's accessibles are
  return originals;
}

// The class whose own method runs now for an instance, per interface.
template <typename Iface>
struct Running {
  static thread_local gpointer instance;
  static thread_local GType type;
};
template <typename Iface>
thread_local gpointer Running<Iface>::instance = nullptr;
template <typename Iface>
thread_local GType Running<Iface>::type = 0;

// The methods an instance's class kept, found from its own class up, for
// the length of one call. A method that chains to its parent class's
// (through the parent's vtable, which holds the wrapper as well) reaches
// the parent's own method, never itself again.
template <typename Iface>
class Original {
 public:
  explicit Original(gpointer self)
      : instance_(Running<Iface>::instance), type_(Running<Iface>::type) {
    const auto& originals = Originals<Iface>();
    GType t = self == instance_ && type_ ? g_type_parent(type_) : G_TYPE_FROM_INSTANCE(self);
    for (; t; t = g_type_parent(t)) {
      auto at = originals.find(t);
      if (at == originals.end()) continue;
      vtable_ = &at->second;
      Running<Iface>::instance = self;
      Running<Iface>::type = t;
      break;
    }
  }
  ~Original() {
    Running<Iface>::instance = instance_;
    Running<Iface>::type = type_;
  }
  Original(const Original&) = delete;
  Original& operator=(const Original&) = delete;
  const Iface* get() const { return vtable_; }

 private:
  gpointer instance_;
  GType type_;
  const Iface* vtable_ = nullptr;
};

// Whether the accessible's widget stands behind the innermost modal loop
// or under a party holding the program (a client's lock), by the checks
// the pointer and keys go by: a reader's action is the user's input. A
// part without a widget of its own (a cell of a list) goes by its
// container's.
bool HeldFromReader(gpointer instance) {
  AtkObject* acc = ATK_OBJECT(instance);
  for (int depth = 0; acc && depth < 64; ++depth, acc = atk_object_get_parent(acc)) {
    if (!GTK_IS_ACCESSIBLE(acc)) continue;
    if (GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc)))
      return BehindModal(widget) || RefusedUnderHold(widget);
  }
  return false;
}

// The wrapped method: the original's answer, or nothing (FALSE where it
// answers) behind a modal loop, and where the class kept no method, which a
// wrapped slot always has.
template <typename Iface, typename F, typename Self, typename... A>
auto CallHeld(F Iface::*slot, Self* self, A... args) {
  using Answer = std::invoke_result_t<F, Self*, A...>;
  const Original<Iface> kept(self);
  const Iface* o = kept.get();
  if (!o || !(o->*slot) || HeldFromReader(self)) return Answer();
  return (o->*slot)(self, args...);
}

// A menu item's press with its menu closed is the menu layer's to make.
gboolean HeldDoAction(AtkAction* self, gint i) {
  GtkWidget* item = GTK_IS_ACCESSIBLE(self) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(self)) : nullptr;
  if (i == 0 && item && GTK_IS_MENU_ITEM(item)) {
    if (HeldFromReader(self)) return FALSE;
    bool pressed = false;
    if (ChooseClosedMenuItem(item, &pressed)) return pressed;
  }
  return CallHeld(&AtkActionIface::do_action, self, i);
}

gboolean HeldSetRunAttributes(AtkEditableText* self, AtkAttributeSet* set, gint start, gint end) {
  return CallHeld(&AtkEditableTextIface::set_run_attributes, self, set, start, end);
}
void HeldSetTextContents(AtkEditableText* self, const gchar* text) {
  CallHeld(&AtkEditableTextIface::set_text_contents, self, text);
}
void HeldInsertText(AtkEditableText* self, const gchar* text, gint length, gint* position) {
  CallHeld(&AtkEditableTextIface::insert_text, self, text, length, position);
}
void HeldCutText(AtkEditableText* self, gint start, gint end) {
  CallHeld(&AtkEditableTextIface::cut_text, self, start, end);
}
void HeldDeleteText(AtkEditableText* self, gint start, gint end) {
  CallHeld(&AtkEditableTextIface::delete_text, self, start, end);
}
void HeldPasteText(AtkEditableText* self, gint position) {
  CallHeld(&AtkEditableTextIface::paste_text, self, position);
}

gboolean HeldAddSelection(AtkSelection* self, gint i) {
  return CallHeld(&AtkSelectionIface::add_selection, self, i);
}
gboolean HeldRemoveSelection(AtkSelection* self, gint i) {
  return CallHeld(&AtkSelectionIface::remove_selection, self, i);
}
gboolean HeldClearSelection(AtkSelection* self) {
  return CallHeld(&AtkSelectionIface::clear_selection, self);
}
gboolean HeldSelectAll(AtkSelection* self) {
  return CallHeld(&AtkSelectionIface::select_all_selection, self);
}

gboolean HeldSetCurrentValue(AtkValue* self, const GValue* value) {
  return CallHeld(&AtkValueIface::set_current_value, self, value);
}
void HeldSetValue(AtkValue* self, const gdouble value) {
  CallHeld(&AtkValueIface::set_value, self, value);
}

// A widget's accessible takes the focus by presenting its window, which
// would raise a window behind the modal one over it.
gboolean HeldGrabFocus(AtkComponent* self) {
  return CallHeld(&AtkComponentIface::grab_focus, self);
}

// One slot of an interface and its wrapper.
template <typename F>
struct Slot {
  F* slot;
  F wrapper;
};

// Keeps the class's methods once and puts the wrappers in the slots it
// fills (an empty slot stays empty: the reader is told the class has no
// such method). A vtable that holds a wrapper already (copied from a
// wrapped parent) is left as it is: kept, it would call itself.
template <typename Iface, typename... F>
void HoldSlots(GType type, Iface* vtable, Slot<F>... slots) {
  if (((*slots.slot == slots.wrapper) || ...)) return;
  Originals<Iface>()[type] = *vtable;
  ((*slots.slot ? (void)(*slots.slot = slots.wrapper) : (void)0), ...);
}

template <typename F>
Slot<F> S(F* slot, F wrapper) {
  return Slot<F>{slot, wrapper};
}

void HoldVtable(GType type, GType iface, gpointer vtable) {
  if (iface == ATK_TYPE_ACTION) {
    auto* v = static_cast<AtkActionIface*>(vtable);
    HoldSlots(type, v, S(&v->do_action, &HeldDoAction));
  } else if (iface == ATK_TYPE_EDITABLE_TEXT) {
    auto* v = static_cast<AtkEditableTextIface*>(vtable);
    HoldSlots(type, v, S(&v->set_run_attributes, &HeldSetRunAttributes),
              S(&v->set_text_contents, &HeldSetTextContents), S(&v->insert_text, &HeldInsertText),
              S(&v->cut_text, &HeldCutText), S(&v->delete_text, &HeldDeleteText),
              S(&v->paste_text, &HeldPasteText));
  } else if (iface == ATK_TYPE_SELECTION) {
    auto* v = static_cast<AtkSelectionIface*>(vtable);
    HoldSlots(type, v, S(&v->add_selection, &HeldAddSelection),
              S(&v->remove_selection, &HeldRemoveSelection),
              S(&v->clear_selection, &HeldClearSelection),
              S(&v->select_all_selection, &HeldSelectAll));
  } else if (iface == ATK_TYPE_VALUE) {
    auto* v = static_cast<AtkValueIface*>(vtable);
    HoldSlots(type, v, S(&v->set_current_value, &HeldSetCurrentValue),
              S(&v->set_value, &HeldSetValue));
  } else if (iface == ATK_TYPE_COMPONENT) {
    auto* v = static_cast<AtkComponentIface*>(vtable);
    HoldSlots(type, v, S(&v->grab_focus, &HeldGrabFocus));
  }
}

constexpr GType (*kHeldIfaces[])() = {atk_action_get_type, atk_editable_text_get_type,
                                      atk_selection_get_type, atk_value_get_type,
                                      atk_component_get_type};

// Called by GType as each class made from now on has its own methods of an
// interface put in.
void OnInterfaceMade(gpointer, gpointer vtable) {
  auto* iface = static_cast<GTypeInterface*>(vtable);
  if (g_type_is_a(iface->g_instance_type, GTK_TYPE_ACCESSIBLE))
    HoldVtable(iface->g_instance_type, iface->g_type, vtable);
}

// The classes made before: each one below GTK's accessible.
void HoldMadeClasses(GType type) {
  if (gpointer klass = g_type_class_peek(type)) {
    for (auto iface : kHeldIfaces) {
      if (gpointer vtable = g_type_interface_peek(klass, iface()))
        HoldVtable(type, iface(), vtable);
    }
  }
  guint n = 0;
  GType* children = g_type_children(type, &n);
  for (guint i = 0; i < n; ++i) HoldMadeClasses(children[i]);
  g_free(children);
}

}  // namespace

void InstallReaderHold() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_type_add_interface_check(nullptr, OnInterfaceMade);
  HoldMadeClasses(GTK_TYPE_ACCESSIBLE);
}
