/*
 * Carries control values between a dialog and its text file, with both directions sharing one path
 * and one line format. Reading parses the whole file first, then looks up each item by name and
 * sets the control it finds. Writing builds the complete text in memory and hands it over in one
 * call. Buttons and separators are passed over both ways.
 */
#include "legacy/stickyvalues.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "core/base/userfolderenv.h"
#include "legacy/stickytext.h"
#include "prefs/safesave.h"
#include "script/dialogthing.h"

namespace {

bool Remembered(int kind) { return kind != kDlgButton && kind != kDlgSeparator; }

// Separators go before the dots, so dots that stood behind a separator are caught too: "../x"
// becomes "..x" and then "x". A null name, or one with nothing left, gives "unnamed".
std::string SafeName(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p; ++p)
    if (*p != '/' && *p != '\\') out += *p;
  while (!out.empty() && out[0] == '.') out.erase(0, 1);
  return out.empty() ? "unnamed" : out;
}

}  // namespace

std::string StickyFilePath(const DialogObjectThing& d) {
  const std::string folder = std::string(UserFolder ? UserFolder : ".") + "/sticky";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) MakeFolder(folder.c_str());
  return folder + "/" + SafeName(d.idName.Text()) + ".txt";
}

void ReadStickyValues(DialogObjectThing* d) {
  char* text = ReadFileText(StickyFilePath(*d).c_str());
  if (!text) return;
  const std::vector<StickyItem> items = ParseStickyText(text);
  std::free(text);
  for (const StickyItem& item : items) {
    const int at = d->FindItem(item.name.c_str());
    if (at < 0) continue;
    DialogItem* c = d->items[at];
    if (c->setByScript || !Remembered(c->kind)) continue;
    if (item.isText) c->valueText = item.text.c_str();
    else c->value = item.number;
  }
}

bool WriteStickyValues(const DialogObjectThing& d) {
  std::string out;
  for (int i = 0; i < d.items.Count(); ++i) {
    const DialogItem* c = d.items[i];
    if (!Remembered(c->kind)) continue;
    char buf[64];
    if (IsNumericDialogKind(c->kind)) {
      CFormat(buf, sizeof buf, " %lg\n", c->value);
      out += std::string("d ") + c->name.Text() + buf;
      continue;
    }
    out += std::string("s ") + c->name.Text() + " ";
    // Unsigned bytes keep "%02x" at two digits for values of 0x80 and above.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(c->valueText.Text()); *p; ++p) {
      std::snprintf(buf, sizeof buf, "%02x", *p);
      out += buf;
    }
    // The closing 00 gives even an empty text one hex pair; the parser drops it.
    out += "00\n";
  }
  return SaveFileReplacing(StickyFilePath(d).c_str(), out.data(), out.size(), nullptr) != 0;
}
