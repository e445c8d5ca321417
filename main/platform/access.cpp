// Roles, names and the press action of self-drawn controls for the
// accessibility tree.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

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
  if (!hwnd || !IsWindow(hwnd) || !IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) return FALSE;
  return PostMessage(hwnd, BM_CLICK, 0, 0);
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

G_DEFINE_TYPE_WITH_CODE(QmViewAccessible, qm_view_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ViewActionInit))

static void qm_view_accessible_class_init(QmViewAccessibleClass*) {}
static void qm_view_accessible_init(QmViewAccessible*) {}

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
}
