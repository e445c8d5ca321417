// MessageBox on a GTK alert. Without a display the text goes to the error
// log and standard error and the default button answers; a worker's call is
// carried to the main thread through the send queue.
#include "platform/dialog.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

GtkWidget* gOpenAlert = nullptr;
std::atomic<PlatformWindowNoteHook> gPlatformWindowNote{nullptr};

struct AlertCall {
  HWND owner;
  const char* text;
  const char* caption;
  UINT type;
};

gboolean RunAlertDriveHook(gpointer) {
  if (gOpenAlert) CallDialogDriveHook(nullptr, -1);
  return G_SOURCE_REMOVE;
}

// The window the alert stands over: its owner's, else the main window's.
GtkWindow* AlertParent(HWND owner) {
  for (HWND w : {owner, MainWindow}) {
    if (w && IsWindow(w) && w->parentNSWindow && GTK_IS_WINDOW(w->parentNSWindow)) {
      return GTK_WINDOW(w->parentNSWindow);
    }
  }
  return nullptr;
}

LRESULT RunAlert(void* data) {
  const AlertCall& call = *static_cast<AlertCall*>(data);
  if (call.owner && IsWindow(call.owner) && call.owner->parentNSWindow) {
    // Pending drawing of the owner reaches the screen before the alert.
    if (GdkWindow* g = gtk_widget_get_window(call.owner->parentNSWindow)) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_window_process_updates(g, TRUE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }
  GtkMessageType kind;
  switch (call.type & 0xF0) {
    case MB_ICONHAND: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONEXCLAMATION: kind = GTK_MESSAGE_WARNING; break;
    case MB_ICONASTERISK: kind = GTK_MESSAGE_INFO; break;
    default: kind = GTK_MESSAGE_OTHER; break;
  }
  gchar* header = g_utf8_make_valid(call.caption ? call.caption : "", -1);
  gchar* message = g_utf8_make_valid(call.text ? call.text : "", -1);
  // Without a transient parent a server without a window manager puts the
  // alert at (0, 0), away from the window it speaks of.
  // GTK names a message dialog of a kind by the kind ("Information"), and a
  // reader mirroring the bus hears it made so: made of no kind, the alert is
  // named by its own title from the start, as its title bar shows it.
  GtkWidget* alert = gtk_message_dialog_new(AlertParent(call.owner), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                            GTK_BUTTONS_NONE, "%s", header);
  gtk_window_set_position(GTK_WINDOW(alert), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", message);
  gtk_window_set_title(GTK_WINDOW(alert), header);
  AtkObject* acc = gtk_widget_get_accessible(alert);
  atk_object_set_role(acc, ATK_ROLE_ALERT);
  atk_object_set_name(acc, header);
  gtk_window_set_keep_above(GTK_WINDOW(alert), TRUE);
  g_free(header);
  g_free(message);
  if (kind == GTK_MESSAGE_OTHER && AppIconPath) {
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(AppIconPath, 64, 64, nullptr)) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(alert), gtk_image_new_from_pixbuf(icon));
      G_GNUC_END_IGNORE_DEPRECATIONS
      g_object_unref(icon);
    }
  }
  // Laid out left to right: other, alternate, default (the default on the
  // right, as alerts place it).
  MessageBoxButtons buttons = MessageBoxButtonsOf(call.type);
  for (int i = 2; i >= 0; --i) {
    if (buttons.title[i]) gtk_dialog_add_button(GTK_DIALOG(alert), buttons.title[i], buttons.answer[i]);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(alert), buttons.answer[0]);

  GtkWidget* outer = gOpenAlert;
  gOpenAlert = alert;
  g_idle_add(RunAlertDriveHook, nullptr);
  const char* shown = gtk_window_get_title(GTK_WINDOW(alert));
  const std::string title = shown ? shown : "";
  NotePlatformWindow(4, title.c_str());
  EnterModalWindow(alert);
  int response = gtk_dialog_run(GTK_DIALOG(alert));
  LeaveModalWindow(alert);
  NotePlatformWindow(5, title.c_str());
  gOpenAlert = outer;
  gtk_widget_destroy(alert);
  return response > 0 ? response : IDCANCEL;
}

}  // namespace

void SetPlatformWindowNoteHook(PlatformWindowNoteHook hook) { gPlatformWindowNote.store(hook); }

void NotePlatformWindow(int kind, const char* title) {
  if (PlatformWindowNoteHook hook = gPlatformWindowNote.load()) hook(kind, title ? title : "");
}

int DefaultMessageBoxAnswer(UINT type) {
  unsigned def = (type & MB_DEFMASK) >> 8;
  // Without a default-button bit the answer is the shown alert's default.
  if (def == 0 || def > 2) return MessageBoxButtonsOf(type).answer[0];
  // MB_DEFBUTTON2 and 3 count in the Win32 order of the buttons.
  static const int kButtons[7][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                     {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                     {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL},
                                     {IDYES, IDNO, IDCANCEL}};
  unsigned kind = type & MB_TYPEMASK;
  if (kind > 6) kind = 0;
  return kButtons[kind][def];
}

MessageBoxButtons MessageBoxButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OK: return {{"OK", nullptr, nullptr}, {IDOK, 0, 0}};
    case MB_OKCANCEL: return {{"OK", "Cancel", nullptr}, {IDOK, IDCANCEL, 0}};
    case MB_ABORTRETRYIGNORE: return {{"Retry", "Abort", "Ignore"}, {IDRETRY, IDABORT, IDIGNORE}};
    case MB_YESNOCANCEL: return {{"Yes", "Cancel", "No"}, {IDYES, IDCANCEL, IDNO}};
    case MB_YESNO: return {{"Yes", "No", nullptr}, {IDYES, IDNO, 0}};
    case MB_RETRYCANCEL: return {{"Retry", "Cancel", nullptr}, {IDRETRY, IDCANCEL, 0}};
    case 6: return {{"Save", "Cancel", "No"}, {IDYES, IDCANCEL, IDNO}};
    // Undefined types show one button; it answers as OK does.
    default: return {{"OK", nullptr, nullptr}, {IDOK, 0, 0}};
  }
}

BOOL PressMessageBoxButton(int answer) {
  if (!gOpenAlert || !IsMainThread()) return FALSE;
  if (!gtk_dialog_get_widget_for_response(GTK_DIALOG(gOpenAlert), answer)) return FALSE;
  gtk_dialog_response(GTK_DIALOG(gOpenAlert), answer);
  return TRUE;
}

BOOL DismissMessageBox() {
  if (!gOpenAlert || !IsMainThread()) return FALSE;
  gtk_dialog_response(GTK_DIALOG(gOpenAlert), GTK_RESPONSE_DELETE_EVENT);
  return TRUE;
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  int answer = AskDialogAnswerHook(-1, caption, text);
  if (answer != kNoAnswer) return answer;
  // Nobody can answer: the text is said where it is seen. Without a display
  // the default answers; once the session ends the question is dismissed,
  // as the end dismisses one already open, and no end waits for a person.
  if (!HaveDisplay() || SessionEnding() || QuitWaitingForModals()) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "Quillmere", text ? text : "");
    if (TheErrorLog) {
      ErrorLog::Log(TheErrorLog, caption ? caption : "Quillmere");
      ErrorLog::Log(TheErrorLog, text ? text : "");
    }
    return SessionEnding() || QuitWaitingForModals() ? IDCANCEL : DefaultMessageBoxAnswer(type);
  }
  AlertCall call{owner, text, caption, type};
  return static_cast<int>(CallOnMainThread(RunAlert, &call));
}
