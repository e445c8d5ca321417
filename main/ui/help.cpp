/*
 * Hands documents and addresses to a replaceable opener and reports failures to the user. A
 * manual's index becomes a path under the application bundle; OpenHelpLink makes that a "file:"
 * target, disables the dialog owner during the call and returns the opener's answer, and
 * OpenHelpLinkOrSay adds a warning when that is 0.
 */
#include "ui/help.h"

#include <gio/gio.h>

#include <cstring>

#include "core/base/folders.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "script/text/shownname.h"
#include "ui/dlgowner.h"

namespace {

DocumentOpener gOpener = StandardDocumentOpener;

const char* const kDocuments[11] = {
    "Documentation/QuillmereUM.pdf",        "Documentation/TamselManual.pdf",
    "Documentation/PhaseRef.pdf",           "Product License Agreement.rtf",
    "Documentation/PlanarTrackingManual.pdf", "Documentation/QmPyManual.pdf",
    "Documentation/ChangeList.html",        "Documentation/ParluneManual.pdf",
    "Documentation/GeoHTracking.pdf",       "Documentation/CameraCalibration.pdf",
    "Documentation/AnamorphicsGuide.pdf",
};

}  // namespace

// Null restores the standard opener, so gOpener is never null and can be called unchecked.
void InstallDocumentOpener(DocumentOpener opener) { gOpener = opener ? opener : StandardDocumentOpener; }

// A "file:" target is a plain path, which may hold blanks: it becomes a
// proper file URI first.
int StandardDocumentOpener(const char* target) {
  gchar* uri = nullptr;
  if (std::strncmp(target, "file:", 5) == 0) {
    // Escapes the path, a blank becoming %20; GLib refuses a relative path, which ends here as 0.
    uri = g_filename_to_uri(target + 5, nullptr, nullptr);
    if (!uri) return 0;
  }
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri ? uri : target, nullptr, &error);
  if (error) g_error_free(error);
  // For an address uri is still null, which g_free accepts.
  g_free(uri);
  return ok ? 1 : 0;
}

int OpenHelpLink(const char* text, int isAddress) {
  if (!text || !*text) return 0;
  Str target;
  if (isAddress)
    target.Set(text);
  else
    target.Printf("file:%s", text);
  // Looked up once, so that the window disabled is the one enabled again afterwards.
  HWND owner = GetDialogOwner();
  if (owner) EnableWindow(owner, FALSE);
  const int ok = gOpener(target.Text());
  if (owner) EnableWindow(owner, TRUE);
  return ok;
}

void SayNotOpened(const char* text) {
  Str message;
  message.Printf(
      "Quillmere could not open %s: no program on this computer opens it, or it does not exist.",
      text && *text ? ShownName(text).c_str() : "the item");
  MessageBox(GetDialogOwner(), message.Text(), "Quillmere", MB_OK | MB_ICONWARNING);
}

int OpenHelpLinkOrSay(const char* text, int isAddress) {
  const int ok = OpenHelpLink(text, isAddress);
  // By now OpenHelpLink has enabled the owner again, so the warning can belong to it.
  if (!ok) SayNotOpened(text);
  return ok;
}

const char* HelpDocumentName(int index) { return kDocuments[index >= 1 && index <= 10 ? index : 0]; }

void HelpDocumentPath(int index, Str* out) {
  out->Printf("%s/Contents/Resources/%s", AppBundlePath ? AppBundlePath : "", HelpDocumentName(index));
}

void OpenHelpDocument(int index) {
  Str path;
  HelpDocumentPath(index, &path);
  OpenHelpLinkOrSay(path.Text(), 0);
}
