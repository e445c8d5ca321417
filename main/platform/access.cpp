// Roles, names and the press action of self-drawn controls for the
// accessibility tree.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include "platform/controls.h"
#include "platform/geometry.h"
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
    case kAccessPushButton: break;
  }
  return ATK_ROLE_PUSH_BUTTON;
}

// A view that draws a button is pressed over the bus as a GTK button is: by
// its one action, "click".
bool IsPressable(AtkObject* acc) {
  switch (atk_object_get_role(acc)) {
    case ATK_ROLE_PUSH_BUTTON:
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
  if (!IsCheckable(atk_object_get_role(acc))) return -1;
  return static_cast<int>(SendMessage(hwnd, BM_GETCHECK, 0, 0));
}

gint ViewActionCount(AtkAction* action) { return IsPressable(ATK_OBJECT(action)) ? 1 : 0; }

const gchar* ViewActionName(AtkAction* action, gint i) {
  return i == 0 && IsPressable(ATK_OBJECT(action)) ? kClick : nullptr;
}

const gchar* ViewActionDescription(AtkAction* action, gint i) {
  return i == 0 && IsPressable(ATK_OBJECT(action)) ? "Clicks the button" : nullptr;
}

// Posted, not sent: a press that opens a modal dialog would otherwise hold
// the bus's answer to the reader until that dialog closes.
gboolean ViewDoAction(AtkAction* action, gint i) {
  if (i != 0 || !IsPressable(ATK_OBJECT(action))) return FALSE;
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  HWND hwnd = ViewWindow(view);
  if (!hwnd || !IsWindow(hwnd) || !IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd) || BehindModal(view)) return FALSE;
  return PostMessage(hwnd, BM_CLICK, 0, 0);
}

// Enabled from the window's own state (WS_DISABLED, the parent's
// included), which the view's sensitivity does not follow; checked and
// mixed from the control.
AtkStateSet* ViewRefStateSet(AtkObject* acc);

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

G_DEFINE_TYPE_WITH_CODE(QmViewAccessible, qm_view_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ViewActionInit))

static void qm_view_accessible_class_init(QmViewAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = ViewRefStateSet;
}
static void qm_view_accessible_init(QmViewAccessible*) {}

namespace {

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
  if (EnabledWithParents(hwnd)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  } else {
    atk_state_set_remove_state(set, ATK_STATE_ENABLED);
    atk_state_set_remove_state(set, ATK_STATE_SENSITIVE);
  }
  const int check = AccessibleCheck(acc, hwnd);
  if (check < 0) return set;
  atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  if (check == BST_CHECKED) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  if (check == BST_INDETERMINATE) atk_state_set_add_state(set, ATK_STATE_INDETERMINATE);
  return set;
}

const char kToldKey[] = "qm-access-told";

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

void SetAccessibleControl(HWND hwnd, AccessRole role, const char* name) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  if (!acc) return;
  atk_object_set_role(acc, ToAtkRole(role));
  // ATK takes only valid UTF-8.
  gchar* valid = g_utf8_make_valid(name ? name : "", -1);
  atk_object_set_name(acc, valid);
  g_free(valid);
  g_object_set_data(G_OBJECT(hwnd->nsView), kToldKey, GINT_TO_POINTER(ToldState(acc, hwnd)));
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
  TellChange(acc, before, now, 0xFF, BST_CHECKED + 2, ATK_STATE_CHECKED);
  TellChange(acc, before, now, 0xFF, BST_INDETERMINATE + 2, ATK_STATE_INDETERMINATE);
  TellChange(acc, before, now, 0x100, 0x100, ATK_STATE_ENABLED);
  TellChange(acc, before, now, 0x100, 0x100, ATK_STATE_SENSITIVE);
}
