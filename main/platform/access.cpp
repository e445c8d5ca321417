// Roles, names and the press action of self-drawn controls for the
// accessibility tree.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/inputhold_pvt.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

AtkRole ToAtkRole(AccessRole role) {
  switch (role) {
    case kAccessCheckBox: return ATK_ROLE_CHECK_BOX;
    case kAccessRadioButton: return ATK_ROLE_RADIO_BUTTON;
    case kAccessLabel: return ATK_ROLE_LABEL;
    case kAccessComboBox: return ATK_ROLE_COMBO_BOX;
    case kAccessList: return ATK_ROLE_LIST;
    case kAccessListItem: return ATK_ROLE_LIST_ITEM;
    case kAccessPageTabList: return ATK_ROLE_PAGE_TAB_LIST;
    case kAccessPageTab: return ATK_ROLE_PAGE_TAB;
    case kAccessSpinButton: return ATK_ROLE_SPIN_BUTTON;
    case kAccessSlider: return ATK_ROLE_SLIDER;
    case kAccessCanvas: return ATK_ROLE_CANVAS;
    case kAccessToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case kAccessPushButton: break;
  }
  return ATK_ROLE_PUSH_BUTTON;
}

// A view that draws a button is pressed over the bus as a GTK button is: by
// its one action, "click".
bool IsPressable(AtkObject* acc) {
  switch (atk_object_get_role(acc)) {
    case ATK_ROLE_PUSH_BUTTON:
    case ATK_ROLE_TOGGLE_BUTTON:
    case ATK_ROLE_CHECK_BOX:
    case ATK_ROLE_RADIO_BUTTON: return true;
    default: return false;
  }
}

const char kClick[] = "click";

bool IsCheckable(AtkRole role) { return role == ATK_ROLE_CHECK_BOX || role == ATK_ROLE_RADIO_BUTTON; }

HWND WindowOfAccessible(AtkObject* acc) {
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  HWND hwnd = view ? ViewWindow(view) : nullptr;
  return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

// The check state a reader hears: a check box or radio button answers its
// own (BM_GETCHECK), ticked, clear or (three-state boxes) mixed.
int AccessibleCheck(AtkObject* acc, HWND hwnd) {
  const AtkRole role = atk_object_get_role(acc);
  if (!IsCheckable(role) && role != ATK_ROLE_PUSH_BUTTON && role != ATK_ROLE_TOGGLE_BUTTON) return -1;
  return static_cast<int>(SendMessage(hwnd, BM_GETCHECK, 0, 0));
}

gint ViewActionCount(AtkAction* action) { return IsPressable(ATK_OBJECT(action)) ? 1 : 0; }

const gchar* ViewActionName(AtkAction* action, gint i) {
  return i == 0 && IsPressable(ATK_OBJECT(action)) ? kClick : nullptr;
}

const gchar* ViewActionDescription(AtkAction* action, gint i) {
  return i == 0 && IsPressable(ATK_OBJECT(action)) ? "Clicks the button" : nullptr;
}

bool TakesPress(HWND hwnd) { return hwnd && IsWindow(hwnd) && IsWindowEnabled(hwnd) && IsWindowVisible(hwnd); }

// Checked again when it runs: a modal loop or a client's lock may have
// begun since the press (another press's dialog, its post served first),
// and the window stands behind it or under the lock; or the window's own
// dialog has ended.
LRESULT ClickPressedControl(void* data) {
  HWND hwnd = static_cast<HWND>(data);
  if (!TakesPress(hwnd) || BehindModal(hwnd->nsView) || RefusedUnderHold(hwnd->nsView)) return 0;
  return SendMessage(hwnd, BM_CLICK, 0, 0);
}

// Posted, not sent: a press that opens a modal dialog would otherwise hold
// the bus's answer to the reader until that dialog closes. Behind a modal
// loop the press is refused before it comes here (InstallReaderHold).
gboolean ViewDoAction(AtkAction* action, gint i) {
  if (i != 0 || !IsPressable(ATK_OBJECT(action))) return FALSE;
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  HWND hwnd = ViewWindow(view);
  if (!TakesPress(hwnd)) return FALSE;
  PostCall(ClickPressedControl, hwnd);
  return TRUE;
}

// Enabled from the window's own state (WS_DISABLED, the parent's
// included), which the view's sensitivity does not follow; checked and
// mixed from the control.
AtkStateSet* ViewRefStateSet(AtkObject* acc);

// The limits and least step of a control with a value: its own, given by
// SetAccessibleRange; a slider's from its control.
const char kRangeKey[] = "qm-access-range";

using RangeReader = bool (*)(HWND, AccessRange*);

bool SliderRange(HWND hwnd, AccessRange* range) {
  const double lo = static_cast<int>(SendMessage(hwnd, TBM_GETRANGEMIN, 0, 0));
  const double hi = static_cast<int>(SendMessage(hwnd, TBM_GETRANGEMAX, 0, 0));
  *range = AccessRange{lo, std::max(lo, hi), 1};
  return true;
}

RangeReader RangeOf(AtkObject* acc, HWND* hwnd) {
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  *hwnd = view ? ViewWindow(view) : nullptr;
  if (!*hwnd || !IsWindow(*hwnd)) return nullptr;
  return reinterpret_cast<RangeReader>(g_object_get_data(G_OBJECT(view), kRangeKey));
}

// A slider's position, as the control answers it.
bool SliderValue(AtkObject* acc, double* number, std::string* text) {
  if (atk_object_get_role(acc) != ATK_ROLE_SLIDER) return false;
  HWND hwnd = WindowOfAccessible(acc);
  if (!hwnd) return false;
  const long long position = static_cast<int>(SendMessage(hwnd, TBM_GETPOS, 0, 0));
  *number = static_cast<double>(position);
  *text = std::to_string(position);
  return true;
}

// A spin button's value: its window text (the number it shows) read in
// the C form; a slider's, its position.
bool SpinValue(AtkObject* acc, double* number, std::string* text) {
  if (SliderValue(acc, number, text)) return true;
  if (atk_object_get_role(acc) != ATK_ROLE_SPIN_BUTTON) return false;
  HWND hwnd = WindowOfAccessible(acc);
  if (!hwnd) return false;
  char buffer[256] = {};
  GetWindowText(hwnd, buffer, sizeof buffer);
  // Shown under a locale that writes "0,5", the number is read in the C
  // form all the same; no spinner groups its thousands.
  std::string read = buffer;
  if (read.find('.') == std::string::npos && std::count(read.begin(), read.end(), ',') == 1) {
    read[read.find(',')] = '.';
  }
  gchar* end = nullptr;
  const double v = g_ascii_strtod(read.c_str(), &end);
  if (end == read.c_str() || !std::isfinite(v)) return false;
  *number = v;
  *text = buffer;
  return true;
}

// Every answer of a value is a number: a control whose text reads as none
// (a window gone) answers its lower limit, so a reader never meets an unset
// value or range. A limit that is no finite number (no limit, a NaN) reads
// as the widest a double holds, a step that is none as 1.
AccessRange ReadRange(AtkObject* acc) {
  HWND hwnd = nullptr;
  AccessRange range{0, 0, 1};
  RangeReader reader = RangeOf(acc, &hwnd);
  if (!reader || !reader(hwnd, &range)) return AccessRange{0, 0, 1};
  constexpr double kWidest = std::numeric_limits<double>::max();
  if (!std::isfinite(range.minimum)) range.minimum = -kWidest;
  if (!std::isfinite(range.maximum)) range.maximum = kWidest;
  if (!(range.increment > 0) || !std::isfinite(range.increment)) range.increment = 1;
  range.maximum = std::max(range.minimum, range.maximum);
  return range;
}

double ReadValue(AtkObject* acc, std::string* shown) {
  double number = 0;
  std::string text;
  if (SpinValue(acc, &number, &text)) {
    if (shown) *shown = text;
    return number;
  }
  if (shown) shown->clear();
  return ReadRange(acc).minimum;
}

void ViewGetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  std::string shown;
  const double number = ReadValue(ATK_OBJECT(value), &shown);
  if (current) *current = number;
  if (text) *text = shown.empty() ? nullptr : g_utf8_make_valid(shown.c_str(), -1);
}

void SetDouble(GValue* out, double number) {
  if (G_IS_VALUE(out)) g_value_unset(out);
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, number);
}

AtkRange* ViewGetRange(AtkValue* value) {
  const AccessRange range = ReadRange(ATK_OBJECT(value));
  return atk_range_new(range.minimum, range.maximum, nullptr);
}

void ViewValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = ViewGetValueAndText;
  iface->get_current_value = [](AtkValue* value, GValue* out) {
    SetDouble(out, ReadValue(ATK_OBJECT(value), nullptr));
  };
  iface->get_range = ViewGetRange;
  iface->get_minimum_value = [](AtkValue* value, GValue* out) {
    SetDouble(out, ReadRange(ATK_OBJECT(value)).minimum);
  };
  iface->get_maximum_value = [](AtkValue* value, GValue* out) {
    SetDouble(out, ReadRange(ATK_OBJECT(value)).maximum);
  };
  iface->get_increment = [](AtkValue* value) { return ReadRange(ATK_OBJECT(value)).increment; };
  iface->get_minimum_increment = [](AtkValue* value, GValue* out) {
    SetDouble(out, ReadRange(ATK_OBJECT(value)).increment);
  };
}

void ViewActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ViewActionCount;
  iface->get_name = ViewActionName;
  iface->get_localized_name = ViewActionName;
  iface->get_description = ViewActionDescription;
  iface->do_action = ViewDoAction;
}

}  // namespace

G_BEGIN_DECLS
#define QM_TYPE_VIEW_ACCESSIBLE (qm_view_accessible_get_type())
G_DECLARE_FINAL_TYPE(QmViewAccessible, qm_view_accessible, QM, VIEW_ACCESSIBLE, GtkContainerAccessible)
G_END_DECLS

struct _QmViewAccessible {
  GtkContainerAccessible parent;
};

namespace {
gint ViewChildCount(AtkObject* acc);
AtkObject* ViewRefChild(AtkObject* acc, gint i);
void ViewSelectionInit(AtkSelectionIface* iface);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(QmViewAccessible, qm_view_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ViewActionInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, ViewSelectionInit))

static void qm_view_accessible_class_init(QmViewAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = ViewRefStateSet;
  ATK_OBJECT_CLASS(klass)->get_n_children = ViewChildCount;
  ATK_OBJECT_CLASS(klass)->ref_child = ViewRefChild;
}
static void qm_view_accessible_init(QmViewAccessible*) {}

// The accessible of a view with a value (a spinner, a slider): the view's,
// with the value interface, which a reader takes as a promise of a value,
// its limits and its step. Only such views offer it.
G_BEGIN_DECLS
#define QM_TYPE_VALUE_ACCESSIBLE (qm_value_accessible_get_type())
G_DECLARE_FINAL_TYPE(QmValueAccessible, qm_value_accessible, QM, VALUE_ACCESSIBLE, QmViewAccessible)
G_END_DECLS

struct _QmValueAccessible {
  QmViewAccessible parent;
};

G_DEFINE_TYPE_WITH_CODE(QmValueAccessible, qm_value_accessible, QM_TYPE_VIEW_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, ViewValueInit))

static void qm_value_accessible_class_init(QmValueAccessibleClass*) {}
static void qm_value_accessible_init(QmValueAccessible*) {}

namespace {
// GTK makes a view's accessible of its class's one type, often before the
// control says what it is; a control that takes a value turns its
// accessible into the subclass that offers one. The two have the same
// instance, so only the class changes. A control says so as it is made
// (WM_CREATE), before the main loop runs again, so no reader has asked the
// accessible for its interfaces before.
void OfferValue(AtkObject* acc) {
  if (G_TYPE_FROM_INSTANCE(acc) != QM_TYPE_VIEW_ACCESSIBLE) return;
  // The class of a static type lives as long as the program.
  reinterpret_cast<GTypeInstance*>(acc)->g_class =
      static_cast<GTypeClass*>(g_type_class_ref(QM_TYPE_VALUE_ACCESSIBLE));
}
}  // namespace

// An item of a control that draws its items: a row of a list, a tab of a
// tab strip. Its text and state are read from the control when asked.
G_BEGIN_DECLS
#define QM_TYPE_ITEM_ACCESSIBLE (qm_item_accessible_get_type())
G_DECLARE_FINAL_TYPE(QmItemAccessible, qm_item_accessible, QM, ITEM_ACCESSIBLE, AtkObject)
G_END_DECLS

struct _QmItemAccessible {
  AtkObject parent;
  int index;
  gchar* text;  // the last text read, owned
};

namespace {
void ItemComponentInit(AtkComponentIface* iface);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(QmItemAccessible, qm_item_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ItemComponentInit))

namespace {

const char kItemsKey[] = "qm-access-items";      // the source, on the view
const char kItemRoleKey[] = "qm-access-item-role";
const char kItemCacheKey[] = "qm-access-item-cache";  // the item accessibles, on the view
const char kItemToldKey[] = "qm-access-items-told";   // what readers were told, on the view
const char kChoiceToldKey[] = "qm-access-choice-told";  // a drop-down list's entry they were told

// The control whose item this is, with its source; null once it is gone.
HWND ItemOwner(QmItemAccessible* item, const AccessItemSource** source) {
  AtkObject* parent = ATK_OBJECT(item)->accessible_parent;
  if (!parent || !GTK_IS_ACCESSIBLE(parent)) return nullptr;
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(parent));
  HWND hwnd = view ? ViewWindow(view) : nullptr;
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  *source = static_cast<const AccessItemSource*>(g_object_get_data(G_OBJECT(view), kItemsKey));
  return *source && item->index < (*source)->count(hwnd) ? hwnd : nullptr;
}

const gchar* ItemName(AtkObject* acc) {
  QmItemAccessible* item = QM_ITEM_ACCESSIBLE(acc);
  const AccessItemSource* source = nullptr;
  HWND hwnd = ItemOwner(item, &source);
  if (!hwnd) return item->text ? item->text : "";
  char buffer[1024] = {};
  source->text(hwnd, item->index, buffer, sizeof buffer);
  g_free(item->text);
  item->text = g_utf8_make_valid(buffer, -1);
  return item->text;
}

// The item's rectangle in its control's client area, or false.
bool ItemRect(QmItemAccessible* item, HWND* hwnd, RECT* rect) {
  const AccessItemSource* source = nullptr;
  *hwnd = ItemOwner(item, &source);
  if (!*hwnd || !source->rect) return false;
  *rect = RECT{};
  source->rect(*hwnd, item->index, rect);
  return rect->right >= rect->left && rect->bottom >= rect->top;
}

AtkStateSet* ItemRefStateSet(AtkObject* acc) {
  AtkStateSet* set = ATK_OBJECT_CLASS(qm_item_accessible_parent_class)->ref_state_set(acc);
  QmItemAccessible* item = QM_ITEM_ACCESSIBLE(acc);
  const AccessItemSource* source = nullptr;
  HWND hwnd = ItemOwner(item, &source);
  if (!hwnd) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  // Showing while any of it is in the control's client area (a row
  // scrolled away is not).
  RECT rect{}, client{};
  GetClientRect(hwnd, &client);
  if (!source->rect ||
      (ItemRect(item, &hwnd, &rect) && rect.left < client.right && client.left < rect.right &&
       rect.top < client.bottom && client.top < rect.bottom)) {
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (IsWindowEnabled(hwnd)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (source->selected(hwnd, item->index)) atk_state_set_add_state(set, ATK_STATE_SELECTED);
  return set;
}

// Where the item is: its control's place in the coordinates asked for, and
// the item's rectangle within it. Nothing (0 by 0 at 0, 0) once the
// control is gone.
void ItemGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                    AtkCoordType type) {
  *x = *y = *width = *height = 0;
  AtkObject* acc = ATK_OBJECT(component);
  HWND hwnd = nullptr;
  RECT rect{};
  if (!ItemRect(QM_ITEM_ACCESSIBLE(acc), &hwnd, &rect)) return;
  // The client area's place in the window's (the view's) rectangle.
  POINT client{0, 0};
  RECT window{};
  ClientToScreen(hwnd, &client);
  GetWindowRect(hwnd, &window);
  gint px = 0, py = 0;
  if (type != ATK_XY_PARENT) {
    gint pw = 0, ph = 0;
    atk_component_get_extents(ATK_COMPONENT(acc->accessible_parent), &px, &py, &pw, &ph, type);
  }
  *x = px + client.x - window.left + rect.left;
  *y = py + client.y - window.top + rect.top;
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
}

void ItemComponentInit(AtkComponentIface* iface) {
  iface->get_extents = ItemGetExtents;
  iface->get_layer = [](AtkComponent*) { return ATK_LAYER_WIDGET; };
}

gint ItemIndexInParent(AtkObject* acc) {
  AtkObject* parent = acc->accessible_parent;
  const gint before = parent ? ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->get_n_children(parent) : 0;
  return before + QM_ITEM_ACCESSIBLE(acc)->index;
}

void ItemFinalize(GObject* object) {
  g_free(QM_ITEM_ACCESSIBLE(object)->text);
  G_OBJECT_CLASS(qm_item_accessible_parent_class)->finalize(object);
}

}  // namespace

static void qm_item_accessible_class_init(QmItemAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->get_name = ItemName;
  ATK_OBJECT_CLASS(klass)->ref_state_set = ItemRefStateSet;
  ATK_OBJECT_CLASS(klass)->get_index_in_parent = ItemIndexInParent;
  G_OBJECT_CLASS(klass)->finalize = ItemFinalize;
}
static void qm_item_accessible_init(QmItemAccessible* item) {
  item->index = 0;
  item->text = nullptr;
}

namespace {

const AccessItemSource* ItemsOf(AtkObject* acc, HWND* hwnd) {
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  *hwnd = view ? ViewWindow(view) : nullptr;
  if (!*hwnd || !IsWindow(*hwnd)) return nullptr;
  return static_cast<const AccessItemSource*>(g_object_get_data(G_OBJECT(view), kItemsKey));
}

int ItemCount(AtkObject* acc) {
  HWND hwnd = nullptr;
  const AccessItemSource* source = ItemsOf(acc, &hwnd);
  return source ? std::max(0, source->count(hwnd)) : 0;
}

gint ViewChildCount(AtkObject* acc) {
  return ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->get_n_children(acc) + ItemCount(acc);
}

// The item accessibles are kept on the view, so a reader asking twice gets
// the same object, and they go with it.
AtkObject* ItemAccessible(AtkObject* acc, int index) {
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  auto* cache = static_cast<GPtrArray*>(g_object_get_data(G_OBJECT(view), kItemCacheKey));
  if (!cache) {
    cache = g_ptr_array_new_with_free_func(g_object_unref);
    g_object_set_data_full(G_OBJECT(view), kItemCacheKey, cache, reinterpret_cast<GDestroyNotify>(g_ptr_array_unref));
    // What the reader reads now is what it is told of changes from: a
    // switch before the control's next draw is told at that draw.
    NoteAccessibleItems(ViewWindow(view));
  }
  while (static_cast<int>(cache->len) <= index) {
    auto* item = QM_ITEM_ACCESSIBLE(g_object_new(QM_TYPE_ITEM_ACCESSIBLE, nullptr));
    item->index = static_cast<int>(cache->len);
    atk_object_set_role(ATK_OBJECT(item),
                        static_cast<AtkRole>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kItemRoleKey))));
    atk_object_set_parent(ATK_OBJECT(item), acc);
    g_ptr_array_add(cache, item);
  }
  return ATK_OBJECT(g_ptr_array_index(cache, index));
}

AtkObject* ViewRefChild(AtkObject* acc, gint i) {
  const gint before = ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->get_n_children(acc);
  if (i < before) return ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->ref_child(acc, i);
  if (i - before >= ItemCount(acc)) return nullptr;
  return ATK_OBJECT(g_object_ref(ItemAccessible(acc, i - before)));
}

// A view's selected items: a list's selected rows, a tab strip's current
// tab, a drop-down list's shown entry (as GTK's drop-down list gives its
// chosen item). Views without items select nothing.
const AccessItemSource* ChoiceItems(AtkSelection* selection, HWND* hwnd) {
  return ItemsOf(ATK_OBJECT(selection), hwnd);
}

gint ViewSelectionCount(AtkSelection* selection) {
  HWND hwnd = nullptr;
  const AccessItemSource* source = ChoiceItems(selection, &hwnd);
  if (!source) return 0;
  int selected = 0;
  for (int i = 0, n = source->count(hwnd); i < n; ++i) selected += source->selected(hwnd, i) ? 1 : 0;
  return selected;
}

AtkObject* ViewRefSelection(AtkSelection* selection, gint which) {
  HWND hwnd = nullptr;
  const AccessItemSource* source = ChoiceItems(selection, &hwnd);
  if (!source || which < 0) return nullptr;
  for (int i = 0, n = source->count(hwnd); i < n; ++i) {
    if (source->selected(hwnd, i) && which-- == 0)
      return ATK_OBJECT(g_object_ref(ItemAccessible(ATK_OBJECT(selection), i)));
  }
  return nullptr;
}

gboolean ViewIsChildSelected(AtkSelection* selection, gint i) {
  HWND hwnd = nullptr;
  const AccessItemSource* source = ChoiceItems(selection, &hwnd);
  const gint before = ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->get_n_children(ATK_OBJECT(selection));
  return source && i >= before && i - before < source->count(hwnd) && source->selected(hwnd, i - before);
}

void ViewSelectionInit(AtkSelectionIface* iface) {
  iface->get_selection_count = ViewSelectionCount;
  iface->ref_selection = ViewRefSelection;
  iface->is_child_selected = ViewIsChildSelected;
}

bool EnabledWithParents(HWND hwnd) {
  for (HWND w = hwnd; w && IsWindow(w); w = GetParent(w)) {
    if (!IsWindowEnabled(w)) return false;
    if (!(w->style & WS_CHILD)) break;
  }
  return true;
}

AtkStateSet* ViewRefStateSet(AtkObject* acc) {
  AtkStateSet* set = ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->ref_state_set(acc);
  HWND hwnd = WindowOfAccessible(acc);
  if (!hwnd) return set;
  // The layer's views can all take GTK's focus; a label never takes the
  // keyboard, as GTK's own do not.
  if (atk_object_get_role(acc) == ATK_ROLE_LABEL) atk_state_set_remove_state(set, ATK_STATE_FOCUSABLE);
  if (EnabledWithParents(hwnd)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  } else {
    atk_state_set_remove_state(set, ATK_STATE_ENABLED);
    atk_state_set_remove_state(set, ATK_STATE_SENSITIVE);
  }
  const int check = AccessibleCheck(acc, hwnd);
  if (check < 0) return set;
  const AtkRole role = atk_object_get_role(acc);
  if (role == ATK_ROLE_PUSH_BUTTON || role == ATK_ROLE_TOGGLE_BUTTON) {
    // A button drawn down reads as pressed; only a toggle (one that is on,
    // a two-choice button in its second) as checked too, as GTK's does: a
    // push button's down look (a key at this frame) is no check.
    if (check == BST_CHECKED) {
      atk_state_set_add_state(set, ATK_STATE_PRESSED);
      if (role == ATK_ROLE_TOGGLE_BUTTON) atk_state_set_add_state(set, ATK_STATE_CHECKED);
    }
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  if (check == BST_CHECKED) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  if (check == BST_INDETERMINATE) atk_state_set_add_state(set, ATK_STATE_INDETERMINATE);
  return set;
}

const char kToldKey[] = "qm-access-told";
const char kTipNamedKey[] = "qm-access-tip-named";  // on the accessible: its name is its tip's
const char kToldValueKey[] = "qm-access-told-value";

// What a reader was last told of a control: its check state plus two (so
// that no record reads 0) and its enabled bit above.
int ToldState(AtkObject* acc, HWND hwnd) {
  return (AccessibleCheck(acc, hwnd) + 2) | (EnabledWithParents(hwnd) ? 0x100 : 0);
}

void TellChange(AtkObject* acc, int before, int now, int mask, int value, AtkStateType state) {
  const bool was = (before & mask) == value, is = (now & mask) == value;
  if (was != is) atk_object_notify_state_change(acc, state, is);
}

}  // namespace

GType ViewAccessibleType() { return QM_TYPE_VIEW_ACCESSIBLE; }

bool IsPressableControl(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsView || !g_object_get_data(G_OBJECT(hwnd->nsView), kToldKey)) return false;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  return acc && IsPressable(acc);
}

void SetAccessibleControl(HWND hwnd, AccessRole role, const char* name) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  if (!acc) return;
  atk_object_set_role(acc, ToAtkRole(role));
  if (name) {
    // ATK takes only valid UTF-8.
    gchar* valid = g_utf8_make_valid(name, -1);
    atk_object_set_name(acc, valid);
    g_free(valid);
    g_object_set_data(G_OBJECT(acc), kTipNamedKey, nullptr);
  }
  g_object_set_data(G_OBJECT(hwnd->nsView), kToldKey, GINT_TO_POINTER(ToldState(acc, hwnd)));
  if (role == kAccessSlider) SetAccessibleRange(hwnd, SliderRange);
}

void SetAccessibleRole(HWND hwnd, AccessRole role) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  if (acc && atk_object_get_role(acc) != ToAtkRole(role)) atk_object_set_role(acc, ToAtkRole(role));
}

void SetAccessibleRange(HWND hwnd, bool (*range)(HWND hwnd, AccessRange* out)) {
  if (!IsWindow(hwnd) || !hwnd->nsView || !range) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  if (!acc) return;
  g_object_set_data(G_OBJECT(hwnd->nsView), kRangeKey, reinterpret_cast<gpointer>(range));
  OfferValue(acc);
}

void SetAccessibleItems(HWND hwnd, AccessRole role, AccessRole itemRole, const char* name,
                        const AccessItemSource* source) {
  if (!IsWindow(hwnd) || !hwnd->nsView || !source) return;
  g_object_set_data(G_OBJECT(hwnd->nsView), kItemsKey, const_cast<AccessItemSource*>(source));
  g_object_set_data(G_OBJECT(hwnd->nsView), kItemRoleKey, GINT_TO_POINTER(ToAtkRole(itemRole)));
  SetAccessibleControl(hwnd, role, name);
}

namespace {
int ListBoxCount(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, LB_GETCOUNT, 0, 0)); }
void ListBoxText(HWND hwnd, int index, char* buffer, int size) {
  buffer[0] = 0;
  const LRESULT length = SendMessage(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length >= size) return;  // LB_ERR, or too long for the buffer
  SendMessage(hwnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
  buffer[size - 1] = 0;
}
bool ListBoxSelected(HWND hwnd, int index) { return SendMessage(hwnd, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0; }
void ListBoxRect(HWND hwnd, int index, RECT* rect) {
  SendMessage(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}
}  // namespace

const AccessItemSource kListBoxItems{ListBoxCount, ListBoxText, ListBoxSelected, ListBoxRect};

namespace {
// A drop-down list's shown entry (its window text), as its one child,
// selected; none while it shows nothing.
int ShownCount(HWND hwnd) { return SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0) > 0 ? 1 : 0; }
void ShownText(HWND hwnd, int, char* buffer, int size) {
  buffer[0] = 0;
  GetWindowText(hwnd, buffer, size);
}
bool ShownSelected(HWND, int) { return true; }
void ShownRect(HWND hwnd, int, RECT* rect) { GetClientRect(hwnd, rect); }
const AccessItemSource kShownEntry{ShownCount, ShownText, ShownSelected, ShownRect};
}  // namespace

void SetAccessibleChoice(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  SetAccessibleItems(hwnd, kAccessComboBox, kAccessListItem, nullptr, &kShownEntry);
  GObject* view = G_OBJECT(hwnd->nsView);
  char shown[1024] = {};
  ShownText(hwnd, 0, shown, sizeof shown);
  gchar* valid = g_utf8_make_valid(shown, -1);
  // Only a reader that has read the entry is told of a new one: its
  // name, and a change of selection, as GTK's drop-down list tells one.
  const auto* told = static_cast<const gchar*>(g_object_get_data(view, kChoiceToldKey));
  const bool read = g_object_get_data(view, kItemCacheKey) != nullptr;
  const bool changed = read && (!told || std::strcmp(told, valid) != 0);
  g_object_set_data_full(view, kChoiceToldKey, valid, g_free);
  NoteAccessibleItems(hwnd);
  if (!changed) return;
  auto* cache = static_cast<GPtrArray*>(g_object_get_data(view, kItemCacheKey));
  if (cache->len > 0 && *valid) g_object_notify(G_OBJECT(g_ptr_array_index(cache, 0)), "accessible-name");
  g_signal_emit_by_name(gtk_widget_get_accessible(hwnd->nsView), "selection-changed");
}

void NoteAccessibleItems(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  GObject* view = G_OBJECT(hwnd->nsView);
  auto* source = static_cast<const AccessItemSource*>(g_object_get_data(view, kItemsKey));
  // Only an accessible a reader has asked for is told.
  auto* cache = static_cast<GPtrArray*>(g_object_get_data(view, kItemCacheKey));
  if (!source || !cache) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  const int count = std::max(0, source->count(hwnd));
  // Told: the count, then one byte per item (selected or not).
  auto* told = static_cast<GByteArray*>(g_object_get_data(view, kItemToldKey));
  if (!told) {
    // The reader has just read the items as they are.
    told = g_byte_array_new();
    g_object_set_data_full(view, kItemToldKey, told, reinterpret_cast<GDestroyNotify>(g_byte_array_unref));
    for (int i = 0; i < count; ++i) {
      const guint8 selected = source->selected(hwnd, i) ? 1 : 0;
      g_byte_array_append(told, &selected, 1);
    }
    return;
  }
  const int before = static_cast<int>(told->len);
  const gint shift = ATK_OBJECT_CLASS(qm_view_accessible_parent_class)->get_n_children(acc);
  for (int i = count; i < before; ++i) {
    if (i < static_cast<int>(cache->len)) {
      g_signal_emit_by_name(acc, "children-changed::remove", shift + i, g_ptr_array_index(cache, i));
    }
  }
  if (count < before) {
    if (static_cast<int>(cache->len) > count) g_ptr_array_set_size(cache, static_cast<guint>(count));
    g_byte_array_set_size(told, static_cast<guint>(count));
  }
  for (int i = before; i < count; ++i) {
    g_signal_emit_by_name(acc, "children-changed::add", shift + i, ItemAccessible(acc, i));
    const guint8 none = 0;
    g_byte_array_append(told, &none, 1);
  }
  bool reselected = false;
  for (int i = 0; i < count; ++i) {
    const guint8 selected = source->selected(hwnd, i) ? 1 : 0;
    if (told->data[i] == selected) continue;
    told->data[i] = selected;
    reselected = true;
    if (i < static_cast<int>(cache->len)) {
      atk_object_notify_state_change(ATK_OBJECT(g_ptr_array_index(cache, i)), ATK_STATE_SELECTED, selected);
    }
  }
  // A row's state reaches a reader that has read that row; the list's own
  // event reaches every reader, who then asks it what is selected.
  // A drop-down list tells its own (SetAccessibleChoice).
  if (reselected && atk_object_get_role(acc) != ATK_ROLE_COMBO_BOX)
    g_signal_emit_by_name(acc, "selection-changed");
}

void NoteAccessibleState(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  // Only a control that has named itself has an accessible worth telling;
  // asking GTK for one would make it for every view.
  const int before = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(hwnd->nsView), kToldKey));
  if (!before) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  const int now = ToldState(acc, hwnd);
  g_object_set_data(G_OBJECT(hwnd->nsView), kToldKey, GINT_TO_POINTER(now));
  const AtkRole role = atk_object_get_role(acc);
  if (role != ATK_ROLE_PUSH_BUTTON) TellChange(acc, before, now, 0xFF, BST_CHECKED + 2, ATK_STATE_CHECKED);
  if (role == ATK_ROLE_PUSH_BUTTON || role == ATK_ROLE_TOGGLE_BUTTON) {
    TellChange(acc, before, now, 0xFF, BST_CHECKED + 2, ATK_STATE_PRESSED);
  }
  TellChange(acc, before, now, 0xFF, BST_INDETERMINATE + 2, ATK_STATE_INDETERMINATE);
  TellChange(acc, before, now, 0x100, 0x100, ATK_STATE_ENABLED);
  TellChange(acc, before, now, 0x100, 0x100, ATK_STATE_SENSITIVE);
  // A value's change (the time bar's frame, a spinner's step) is heard as
  // it is drawn.
  if (ATK_IS_VALUE(acc)) {
    const double position = ReadValue(acc, nullptr);
    auto* told = static_cast<double*>(g_object_get_data(G_OBJECT(hwnd->nsView), kToldValueKey));
    if (!told) {
      told = new double(position);
      g_object_set_data_full(G_OBJECT(hwnd->nsView), kToldValueKey, told, [](gpointer p) { delete static_cast<double*>(p); });
    } else if (*told != position) {
      *told = position;
      g_object_notify(G_OBJECT(acc), "accessible-value");
    }
  }
}

namespace {
// A label the program draws or a native one, by its role or class.
bool IsLabel(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  if (hwnd->className && ClassNamesEqual(hwnd->className, "STATIC")) return true;
  if (!hwnd->nsView || !g_object_get_data(G_OBJECT(hwnd->nsView), kToldKey)) return false;
  return atk_object_get_role(gtk_widget_get_accessible(hwnd->nsView)) == ATK_ROLE_LABEL;
}

// The accessible a reader meets for a control: its native widget's, or the
// view's for a control the program draws.
AtkObject* ControlAccessible(HWND hwnd) {
  if (!hwnd->nsView) return nullptr;
  GtkWidget* target = hwnd->nsView;
  if (GTK_IS_CONTAINER(target)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(target));
    for (GList* l = children; l; l = l->next) {
      GtkWidget* child = static_cast<GtkWidget*>(l->data);
      if (!MY_IS_VIEW(child) && (gtk_widget_get_can_focus(child) || GTK_IS_COMBO_BOX(child))) {
        target = child;
        break;
      }
      // A field in a scrolled pane: the field inside.
      if (GTK_IS_SCROLLED_WINDOW(child) && gtk_bin_get_child(GTK_BIN(child))) {
        target = gtk_bin_get_child(GTK_BIN(child));
        break;
      }
    }
    g_list_free(children);
  }
  // A control that wraps one field of its own (a panel's text entry): the
  // field, which takes the keyboard.
  HWND inner = hwnd->firstChild;
  if (target == hwnd->nsView && inner && !inner->nextSibling && IsWindow(inner) && inner->nsView) {
    AtkObject* field = ControlAccessible(inner);
    if (field && field != gtk_widget_get_accessible(inner->nsView)) return field;
  }
  return gtk_widget_get_accessible(target);
}
// Every toggle button inside the widget (its internal parts included).
void NameToggleButtons(GtkWidget* widget, const gchar* name) {
  if (!GTK_IS_CONTAINER(widget)) return;
  struct Named {
    const gchar* name;
    static void Visit(GtkWidget* part, gpointer data) {
      const gchar* n = static_cast<Named*>(data)->name;
      if (GTK_IS_TOGGLE_BUTTON(part)) atk_object_set_name(gtk_widget_get_accessible(part), n);
      if (GTK_IS_CONTAINER(part)) gtk_container_forall(GTK_CONTAINER(part), Visit, data);
    }
  } named{name};
  gtk_container_forall(GTK_CONTAINER(widget), Named::Visit, &named);
}

// Whether the label names the control by where it stands: on the same row
// and to its left, or just above it, as a form lays its labels out.
bool LabelsControl(HWND label, HWND control) {
  RECT l, c;
  if (!GetWindowRect(label, &l) || !GetWindowRect(control, &c)) return false;
  const bool sameRow = l.top < c.bottom && c.top < l.bottom && l.right <= c.left + 4;
  const bool above = l.bottom <= c.top + 2 && c.top - l.bottom <= (c.bottom - c.top) && l.left < c.right &&
                     c.left < l.right;
  return sameRow || above;
}

void NameAccessible(AtkObject* acc, const char* text) {
  // A label's colon and blanks are no part of the name ("Far Clip", not
  // "Far Clip: ").
  std::string name = text ? text : "";
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  gchar* valid = g_utf8_make_valid(name.c_str(), -1);
  atk_object_set_name(acc, valid);
  // A drop-down list's keyboard goes to the button inside it, which a
  // reader meets first: it is named alike.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  if (widget && GTK_IS_COMBO_BOX(widget)) NameToggleButtons(widget, valid);
  g_free(valid);
}
// A control that wraps a field of its own takes the keyboard at a Tab
// itself: a reader hears the field's name there too.
void NameWrapper(HWND hwnd, AtkObject* field, const char* name) {
  if (hwnd->nsView && hwnd->firstChild && field != gtk_widget_get_accessible(hwnd->nsView)) {
    NameAccessible(gtk_widget_get_accessible(hwnd->nsView), name);
  }
}
}  // namespace

void SetAccessibleName(HWND hwnd, const char* name) {
  if (!IsWindow(hwnd)) return;
  if (AtkObject* acc = ControlAccessible(hwnd)) {
    NameAccessible(acc, name);
    g_object_set_data(G_OBJECT(acc), kTipNamedKey, nullptr);
    NameWrapper(hwnd, acc, name);
  }
}

void GetAccessibleName(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  AtkObject* acc = IsWindow(hwnd) ? ControlAccessible(hwnd) : nullptr;
  const char* name = acc ? atk_object_get_name(acc) : nullptr;
  if (name) g_strlcpy(buffer, name, static_cast<gsize>(size));
}

namespace {

// A name of its own: not blank (a check box drawn beside its label has the
// caption " "), nor the one its tip gave while nothing better was known.
bool HasOwnName(AtkObject* acc) {
  if (g_object_get_data(G_OBJECT(acc), kTipNamedKey)) return false;
  const char* name = acc->name;
  // A native button's or box's text is its name, read from the widget when
  // asked; a drop-down's or a field's text is its value, never its name.
  if (!name || !*name) {
    switch (atk_object_get_role(acc)) {
      case ATK_ROLE_PUSH_BUTTON:
      case ATK_ROLE_TOGGLE_BUTTON:
      case ATK_ROLE_CHECK_BOX:
      case ATK_ROLE_RADIO_BUTTON:
      case ATK_ROLE_LABEL:
      case ATK_ROLE_PAGE_TAB:
        name = atk_object_get_name(acc);
        break;
      default:
        break;
    }
  }
  for (const char* p = name; p && *p; ++p) {
    if (*p != ' ') return true;
  }
  return false;
}

// A read-out (an error shown, a count) is a static the program writes into,
// made with an id of its own; a caption kept by id (to be shown, hidden or
// moved) ends in a colon. Only a caption names a control.
bool IsCaption(HWND hwnd) {
  if (!IsLabel(hwnd)) return false;
  const int id = hwnd->id;
  if (id == -1 || id == 0xFFFF || id == 0) return true;
  char text[512] = {};
  GetWindowText(hwnd, text, sizeof text);
  std::string caption = text;
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return !caption.empty() && caption.back() == ':';
}

// A check box's caption names the field, spinner or drop-down list just
// after it on its row, which it switches ("World Size" [x] [100]).
bool IsCheckCaption(HWND hwnd, HWND control) {
  if (!hwnd || !hwnd->nsView || !g_object_get_data(G_OBJECT(hwnd->nsView), kToldKey)) return false;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  if (atk_object_get_role(acc) != ATK_ROLE_CHECK_BOX || !HasOwnName(acc)) return false;
  RECT l, c;
  return GetWindowRect(hwnd, &l) && GetWindowRect(control, &c) && l.top < c.bottom &&
         c.top < l.bottom && l.right <= c.left + 4;
}

// Whether any other visible child of the control's parent overlaps the
// rectangle.
bool AnyBetween(HWND label, HWND control, const RECT& band, bool labelsCount) {
  for (HWND o = GetParent(control)->firstChild; o; o = o->nextSibling) {
    if (o == label || o == control || (!labelsCount && IsLabel(o)) || !(o->style & WS_VISIBLE))
      continue;
    RECT r;
    if (GetWindowRect(o, &r) && r.left < band.right && band.left < r.right && r.top < band.bottom &&
        band.top < r.bottom) {
      return true;
    }
  }
  return false;
}

// How far a caption stands from the control: on its row to its left with no
// control between (a row's caption belongs to the row's first control), or
// just above it with nothing between and nothing after it on its own row
// ("Error:" above a list names the read-out beside it). -1 for neither.
int LabelGap(HWND label, HWND control) {
  RECT l, c;
  if (!GetWindowRect(label, &l) || !GetWindowRect(control, &c)) return -1;
  if (l.top < c.bottom && c.top < l.bottom && l.right <= c.left + 4) {
    return AnyBetween(label, control, RECT{l.right, c.top, c.left, c.bottom}, false)
               ? -1
               : c.left - l.right;
  }
  const bool above = l.bottom <= c.top + 2 && c.top - l.bottom <= (c.bottom - c.top) &&
                     l.left < c.right && c.left < l.right;
  if (!above || AnyBetween(label, control, RECT{c.left, l.bottom, c.right, c.top}, true) ||
      AnyBetween(label, control, RECT{l.right, l.top, c.right, l.bottom}, true)) {
    return -1;
  }
  return c.top - l.bottom;
}

// Whether the caption names another control, one listed beside it
// (`before` is the one listed just before it).
bool NamesItsNeighbour(HWND before, HWND label, HWND control) {
  for (HWND o : {before, label->nextSibling}) {
    if (o && o != control && !IsLabel(o) && (o->style & WS_TABSTOP) && LabelsControl(label, o))
      return true;
  }
  return false;
}

// The text that names the control: the caption before it or, as a form may
// list a field before its caption, just after it; else the caption beside
// it or above it with nothing between (a form that lists its captions
// apart).
bool LabelText(HWND before, HWND c, HWND after, bool valueControl, char* text, int size) {
  text[0] = 0;
  for (HWND label : {before, after}) {
    if (label && IsCaption(label) && LabelsControl(label, c)) {
      GetWindowText(label, text, size);
      return true;
    }
  }
  HWND nearest = nullptr;
  int nearestGap = 0;
  for (HWND prev = nullptr, l = GetParent(c)->firstChild; l; prev = l, l = l->nextSibling) {
    if (!IsCaption(l) || NamesItsNeighbour(prev, l, c)) continue;
    const int gap = LabelGap(l, c);
    if (gap >= 0 && (!nearest || gap < nearestGap)) {
      nearest = l;
      nearestGap = gap;
    }
  }
  if (nearest) {
    GetWindowText(nearest, text, size);
    return true;
  }
  if (valueControl && IsCheckCaption(before, c)) {
    std::snprintf(text, static_cast<size_t>(size), "%s",
                  atk_object_get_name(gtk_widget_get_accessible(before->nsView)));
    return true;
  }
  return false;
}
}  // namespace

void NameControlsByLabels(HWND dialog) {
  if (!IsWindow(dialog)) return;
  HWND before = nullptr;
  for (HWND c = dialog->firstChild; c; before = c, c = c->nextSibling) {
    if (!(c->style & WS_TABSTOP) || IsLabel(c)) continue;
    AtkObject* acc = ControlAccessible(c);
    if (!acc) continue;
    // A name of its own, not the one a drop-down list answers from the
    // entry it shows when it has none.
    if (HasOwnName(acc)) continue;
    // Its caption first; else a control the program draws by its own text
    // (a swatch's caption), but never a field, a spinner or a drop-down
    // list by the text it holds.
    const AtkRole role = atk_object_get_role(acc);
    const bool ownText =
        acc == gtk_widget_get_accessible(c->nsView) && role != ATK_ROLE_SPIN_BUTTON && role != ATK_ROLE_COMBO_BOX;
    char text[512] = {};
    LabelText(before, c, c->nextSibling, !ownText, text, sizeof text);
    if (!text[0] && ownText) GetWindowText(c, text, sizeof text);
    if (std::string(text).find_first_not_of(' ') != std::string::npos) {
      NameAccessible(acc, text);
      NameWrapper(c, acc, text);
      g_object_set_data(G_OBJECT(acc), kTipNamedKey, nullptr);
    }
  }
}

void SetAccessibleTip(HWND hwnd, const char* tip) {
  if (!IsWindow(hwnd) || !tip) return;
  AtkObject* acc = ControlAccessible(hwnd);
  if (!acc) return;
  gchar* valid = g_utf8_make_valid(tip, -1);
  atk_object_set_description(acc, valid);
  // A control with no caption and no text of its own (a drop-down list, a
  // check box beside a spinner) is named by its tip's first sentence.
  if (!HasOwnName(acc)) {
    std::string name = valid;
    for (const char* end : {". ", "! ", "? ", "\n"}) {
      const size_t at = name.find(end);
      if (at != std::string::npos) name.resize(at + (end[0] == '\n' ? 0 : 1));
    }
    constexpr size_t kLongest = 80;
    if (name.size() > kLongest) {
      const size_t blank = name.rfind(' ', kLongest);
      name.resize(blank != std::string::npos && blank > 0 ? blank : kLongest);
    }
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.find_first_not_of(' ') != std::string::npos) {
      NameAccessible(acc, name.c_str());
      NameWrapper(hwnd, acc, name.c_str());
      // A tip given to a wrapped field (a panel's text entry) names its
      // wrapper too.
      HWND wrapper = GetParent(hwnd);
      if (IsWindow(wrapper) && (wrapper->style & WS_CHILD) && wrapper->firstChild == hwnd &&
          !hwnd->nextSibling && ControlAccessible(wrapper) == acc) {
        NameWrapper(wrapper, acc, name.c_str());
      }
      g_object_set_data(G_OBJECT(acc), kTipNamedKey, GINT_TO_POINTER(1));
    }
  }
  g_free(valid);
}
