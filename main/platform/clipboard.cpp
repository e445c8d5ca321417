// The text clipboard on GTK's CLIPBOARD selection. The layer keeps one text
// buffer: the last one handed to SetClipboardData or returned by
// GetClipboardData. Without a display the text stays inside the process.
#include "platform/commdlg.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message.h"

namespace {

// Owning the clipboard under a target of our own that no one asks for is
// how the layer empties it: what another program offered is gone, and
// nothing is offered in its place.
const GtkTargetEntry kNothingTarget[] = {
    {const_cast<gchar*>("application/x-quillmere-nothing"), GTK_TARGET_SAME_APP, 0}};
void OfferNothing(GtkClipboard*, GtkSelectionData*, guint, gpointer) {}

bool gOpen = false;
char* gKept = nullptr;
std::string gLocalText;  // the clipboard without a display
bool gLocalHasText = false;

GtkClipboard* Board() {
  return HaveDisplay() ? gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD)
                       : nullptr;
}

void Keep(char* text) {
  if (gKept != text) std::free(gKept);
  gKept = text;
}

}  // namespace

BOOL OpenClipboard(HWND) {
  gOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  gOpen = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (GtkClipboard* board = Board()) {
    gtk_clipboard_set_with_data(board, kNothingTarget, 1, OfferNothing, nullptr, nullptr);
  }
  gLocalText.clear();
  gLocalHasText = false;
  return TRUE;
}

HANDLE SetClipboardData(UINT, HANDLE data) {
  char* text = static_cast<char*>(data);
  Keep(text);
  if (!text) return nullptr;
  if (GtkClipboard* board = Board()) {
    gchar* valid = g_utf8_make_valid(text, -1);
    gtk_clipboard_set_text(board, valid, -1);
    // Other programs can still paste it after this one ends.
    gtk_clipboard_set_can_store(board, nullptr, 0);
    g_free(valid);
  }
  gLocalText = text;
  gLocalHasText = true;
  return text;
}

HANDLE GetClipboardData(UINT) {
  std::string text;
  if (GtkClipboard* board = Board()) {
    // Waits in a nested loop for the owner's answer (at once when the owner
    // is this process).
    gchar* got = gtk_clipboard_wait_for_text(board);
    if (!got) return nullptr;
    text = got;
    g_free(got);
  } else {
    if (!gLocalHasText) return nullptr;
    text = gLocalText;
  }
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  Keep(copy);
  return copy;
}
