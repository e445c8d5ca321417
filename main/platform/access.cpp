// Roles and names of self-drawn controls for the accessibility tree.
#include <gtk/gtk.h>

#include "platform/macwindow.h"
#include "platform/view.h"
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

}  // namespace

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
