// The key map editor's changes, save and listing.
#include "ui/keyedit.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "core/base/str.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "ui/keymgr.h"

namespace {

// Applies the editor's changes to the key map in memory, saves it on request, and prints a listing
// of it. AssignKey changes only the KeyMgr; nothing reaches the disk until SaveKeyMap.
// ShowKeyListing opens the output, has WriteKeyListing fill it from sorted copies, and shows it
// only once it has closed successfully. The owner window passed through is the parent of the
// message boxes.
const char kCaption[] = "Quillmere";

// The name of context `number`; a missing one is said and counts as "Main".
const char* ContextName(const KeyMgr& km, int number, HWND owner) {
  for (int i = 0; i < km.contexts.Count(); ++i)
    if (km.contexts[i].number == number) return km.contexts[i].name;
  MessageBox(owner, "Context # not found", kCaption, MB_OK | MB_ICONEXCLAMATION);
  return "Main";
}

// Text as long as the width or longer is written whole with no dots; a 9-byte name in a 36-wide
// column gets 27.
void PadWithDots(FILE* f, const char* text, int width) {
  std::fputs(text, f);
  for (int n = static_cast<int>(std::strlen(text)); n < width; ++n) std::fputc('.', f);
}

void WriteBindingLines(const KeyMgr& km, const std::vector<KeyBinding>& list, FILE* f, HWND owner) {
  if (list.empty()) {
    std::fputs("None.\n", f);
    return;
  }
  for (const KeyBinding& b : list) {
    PadWithDots(f, b.action, 36);
    PadWithDots(f, ContextName(km, b.context, owner), 20);
    Str key;
    km.KeyText(b.key, &key);
    std::fprintf(f, " %s\n", key.Text());
  }
}

// Names compare case-free, as in the registry; bindings of the same action follow by key value.
bool ByAction(const KeyBinding& a, const KeyBinding& b) {
  const int c = KeyMgr::CompareActionNames(a.action, b.action);
  return c != 0 ? c < 0 : a.key < b.key;
}

int CompareByKey(const KeyBinding& a, const KeyBinding& b) {
  // The key code in the low byte decides first, so a key's modifier variants stand together: 65,
  // then 321 (65 + 256), then 66. The action is left out, so 0 means the same key in the same
  // context, whatever it runs.
  if ((a.key & 0xFF) != (b.key & 0xFF)) return (a.key & 0xFF) < (b.key & 0xFF) ? -1 : 1;
  if (a.key != b.key) return a.key < b.key ? -1 : 1;
  if (a.context != b.context) return a.context < b.context ? -1 : 1;
  return 0;
}
bool ByKey(const KeyBinding& a, const KeyBinding& b) { return CompareByKey(a, b) < 0; }

// The copies share the action texts with the map, so they must not outlive them.
std::vector<KeyBinding> Copy(const Tab<KeyBinding>& t) {
  std::vector<KeyBinding> v;
  for (int i = 0; i < t.Count(); ++i) v.push_back(t[i]);
  return v;
}

// The bindings of `mine` not in the factory map and those of the factory
// map not in `mine`; both lists sorted by key.
void Differences(const std::vector<KeyBinding>& mine, const std::vector<KeyBinding>& factory,
                 std::vector<KeyBinding>* added, std::vector<KeyBinding>* removed) {
  // Walks both lists in step, which works only if both are in CompareByKey order.
  size_t r = 0, f = 0;
  while (r < mine.size() && f < factory.size()) {
    const int c = CompareByKey(mine[r], factory[f]);
    if (c < 0) {
      added->push_back(mine[r++]);
    } else if (c > 0) {
      removed->push_back(factory[f++]);
    } else {
      // A key moved to another action in the same context counts as both: the new action is added
      // and the factory one removed.
      if (std::strcmp(mine[r].action, factory[f].action) != 0) {
        added->push_back(mine[r]);
        removed->push_back(factory[f]);
      }
      ++r;
      ++f;
    }
  }
  // At most one list has entries left here, and these have no counterpart in the other.
  added->insert(added->end(), mine.begin() + r, mine.end());
  removed->insert(removed->end(), factory.begin() + f, factory.end());
}

const char kSectionBreak[] = "\n\f\n";

}  // namespace

bool AssignKey(KeyMgr* km, int key, int context, const char* action, HWND owner) {
  // Clearing passes by the ENTER check, so an existing ENTER binding can still be removed.
  if (action[0] && AsciiCaseCompare(action, "NONE") != 0) {
    // Only the low byte is tested, so ENTER is refused with any modifiers too.
    if ((key & 0xFF) == 13) {
      MessageBox(owner, "The ENTER key cannot be assigned", kCaption, MB_OK | MB_ICONHAND);
      return false;
    }
    // The context argument is not used here: SetKeyBinding takes the context from the action's own
    // row, and itself reports an unknown name.
    km->SetKeyBinding(key, action);
    return true;
  }
  for (int i = 0; i < km->bindings.Count(); ++i) {
    if (km->bindings[i].key != key || km->bindings[i].context != context) continue;
    // Closing the gap keeps the order of the rest, which matters because FindKeyBinding returns
    // the first match.
    for (int j = i; j + 1 < km->bindings.Count(); ++j) km->bindings[j] = km->bindings[j + 1];
    km->bindings.SetCount(km->bindings.Count() - 1);
    break;
  }
  return true;
}

bool SaveKeyMap(const KeyMgr& km, const char* path, HWND owner) {
  if (km.WriteKeyMapFile(path)) return true;
  Str text;
  text.Printf("Could not save the keyboard map to %.900s", path);
  MessageBox(owner, text.Text(), kCaption, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void WriteKeyListing(const KeyMgr& km, FILE* f, HWND owner) {
  // Sorting a copy leaves the map's own order, in which WriteKeyMapFile saves it, untouched.
  std::vector<KeyBinding> mine = Copy(km.bindings);
  std::fputs("Quillmere Keyboard Map - By Action.\n\n", f);
  std::stable_sort(mine.begin(), mine.end(), ByAction);
  WriteBindingLines(km, mine, f, owner);

  std::fprintf(f, "%sQuillmere Keyboard Map - By Key.\n\n", kSectionBreak);
  // This order also serves Differences below, so no other sort of this list may come between.
  std::stable_sort(mine.begin(), mine.end(), ByKey);
  WriteBindingLines(km, mine, f, owner);

  std::fputs(kSectionBreak, f);
  Tab<KeyBinding> factoryTab;
  km.FactoryBindings(&factoryTab);
  std::vector<KeyBinding> factory = Copy(factoryTab);
  std::stable_sort(factory.begin(), factory.end(), ByKey);
  std::vector<KeyBinding> added, removed;
  Differences(mine, factory, &added, &removed);
  std::fputs("\nKeys mappings removed from factory settings:\n", f);
  WriteBindingLines(km, removed, f, owner);
  std::fputs("Keys mappings added to factory settings:\n", f);
  WriteBindingLines(km, added, f, owner);

  std::fprintf(f, "%sAvailable commands:\n", kSectionBreak);
  struct Named {
    const char* context;
    const char* name;
  };
  std::vector<Named> commands;
  for (int i = 0; i < km.actions.Count(); ++i)
    commands.push_back(Named{ContextName(km, km.actions[i].context, owner), km.actions[i].name});
  // Names within a context sort byte-wise here, so "Zoom" comes before "align", unlike in the
  // section by action.
  std::stable_sort(commands.begin(), commands.end(), [](const Named& a, const Named& b) {
    const int c = std::strcmp(a.context, b.context);
    return c != 0 ? c < 0 : std::strcmp(a.name, b.name) < 0;
  });
  for (const Named& c : commands) {
    PadWithDots(f, c.context, 20);
    std::fprintf(f, "%s\n", c.name);
  }
}

bool ShowKeyListing(const KeyMgr& km, const char* folder, HWND owner) {
  Str path;
  path.MakePath(nullptr, folder, "keylisting.txt", nullptr);
  FILE* f = OpenReplacing(path.Text());
  if (!f) {
    MessageBox(owner, "Could not open output file, failed", kCaption, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  WriteKeyListing(km, f, owner);
  // The writes above are not checked one by one; a failure shows up here, before anything is
  // opened.
  if (!CloseReplacing(f)) {
    MessageBox(owner, "Could not write the key listing, failed", kCaption, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  Str target;
  target.Printf("file:%s", path.Text());
  // The result is not looked at: true means the listing was written, not that a viewer came up.
  ShellExecute(owner, "open", target.Text(), nullptr, nullptr, 1);
  return true;
}
