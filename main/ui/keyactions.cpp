// The action registry: built-in rows and one action per installed script,
// sorted case-free; lookups are linear scans (about 1,100 rows, once per key
// press or menu refresh).
#include "ui/keymgr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "scene/qili.h"

// Builds the table of actions and keeps it in step with the installed scripts. BuildRegistry
// starts from the built-in rows, appends the script rows, sorts, and reports duplicate names;
// RefreshScriptActions later updates the script rows in place. Script names are heap copies held
// in ownedNames until the destructor runs, because rows and key bindings share the bare pointers.
KeyMgr TheKeyMgr;

namespace {

// The caller owns the result. The second terminator counted in n pays for the blank: "ab" and
// "Script" need 3 + 7 = 10 bytes.
char* CopyText(const char* a, const char* b) {
  const size_t n = std::strlen(a) + 1 + std::strlen(b) + 1;
  char* s = static_cast<char*>(std::malloc(n));
  std::snprintf(s, n, "%s %s", a, b);
  return s;
}

bool SameName(const char* a, const char* b) { return KeyMgr::CompareActionNames(a, b) == 0; }

// Insertion sort keeps equal names in their relative order, so a lookup by
// name finds the same one of a duplicate pair every time.
void SortActions(Tab<KeyAction>* actions) {
  for (int i = 1; i < actions->Count(); ++i) {
    KeyAction a = (*actions)[i];
    int j = i - 1;
    while (j >= 0 && KeyMgr::CompareActionNames((*actions)[j].name, a.name) > 0) {
      (*actions)[j + 1] = (*actions)[j];
      --j;
    }
    (*actions)[j + 1] = a;
  }
}

HWND OwnerOf(QilI* scene) { return scene ? scene->mainWindow : nullptr; }

}  // namespace

KeyMgr::~KeyMgr() {
  for (char* name : ownedNames) std::free(name);
}

char* KeyMgr::OwnedCopy(const char* name, const char* word) { return ownedNames.Add(CopyText(name, word)); }

// Bytes compare as signed values after upper-casing, so one of 0x80 or above is negative and sorts
// before every ASCII character, even before the end of a shorter name.
int KeyMgr::CompareActionNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const signed char x = static_cast<signed char>(AsciiUpper(static_cast<unsigned char>(*a)));
    const signed char y = static_cast<signed char>(AsciiUpper(static_cast<unsigned char>(*b)));
    if (x != y) return x < y ? -1 : 1;
    if (!*a) return 0;
  }
}

void KeyMgr::AddScriptActions(const ScriptNames& list, const char* word, int base) {
  // An id is the base plus the position in the list: the third importer gets 53002.
  for (int i = 0; i < list.count; ++i) actions.Add(KeyAction{OwnedCopy(list.names[i], word), base + i, -1});
}

void KeyMgr::BuildRegistry(const ScriptNames& exporters, const ScriptNames& importers, const ScriptNames& tools) {
  actions.SetCount(0);
  for (const KeyAction& a : kBuiltinActions) actions.Add(a);
  AddScriptActions(exporters, "Exporter", 52000);
  AddScriptActions(importers, "Importer", 53000);
  AddScriptActions(tools, "Script", 54000);
  SortActions(&actions);
  // Sorting has put equal names side by side, so comparing neighbours is enough; three equal names
  // give two messages.
  for (int i = 1; i < actions.Count(); ++i) {
    const KeyAction& a = actions[i];
    const KeyAction& b = actions[i - 1];
    if (!SameName(a.name, b.name)) continue;
    // Two long script names are cut rather than overrun the text.
    char text[1024];
    std::snprintf(text, sizeof text, "dup action names %.400s and %.400s id(%d,%d) ctx(%d,%d)", a.name, b.name, a.id,
                  b.id, a.context, b.context);
    MessageBox(OwnerOf(scene), text, "Quillmere", MB_OK);
  }
}

// Marks the kind's rows with id -2, gives rows found by name their new id, then drops those still
// marked. If A, B becomes B, C, then B moves to base + 0, C is added as base + 1, A goes, and 2 is
// returned.
int KeyMgr::RefreshScriptActionsOfKind(const ScriptNames& list, const char* word, int base, int limit) {
  for (int i = 0; i < actions.Count(); ++i)
    if (actions[i].id >= base && actions[i].id < limit) actions[i].id = -2;
  int added = 0, removed = 0;
  for (int i = 0; i < list.count; ++i) {
    char* name = CopyText(list.names[i], word);
    const int k = FindActionIndex(name);
    if (k >= 0) {
      actions[k].id = base + i;
      // The row keeps its old text, which bindings may point at, so the new copy is not needed.
      std::free(name);
    } else {
      actions.Add(KeyAction{ownedNames.Add(name), base + i, -1});
      ++added;
    }
  }
  // The texts of removed actions stay (ownedNames): bindings may point at them.
  for (int i = actions.Count() - 1; i >= 0; --i) {
    // Going backwards, the rows shifted down into this place have already been checked.
    if (actions[i].id != -2) continue;
    for (int j = i; j + 1 < actions.Count(); ++j) actions[j] = actions[j + 1];
    actions.SetCount(actions.Count() - 1);
    ++removed;
  }
  // Removal keeps the order, so only appended rows call for a sort.
  if (added) SortActions(&actions);
  return added + removed;
}

int KeyMgr::RefreshScriptActions(const ScriptNames& exporters, const ScriptNames& importers,
                                 const ScriptNames& tools) {
  RefreshScriptActionsOfKind(exporters, "Exporter", 52000, 53000);
  RefreshScriptActionsOfKind(importers, "Importer", 53000, 54000);
  return RefreshScriptActionsOfKind(tools, "Script", 54000, 55000);
}

int KeyMgr::FindActionIndex(const char* name) const {
  for (int i = 0; i < actions.Count(); ++i)
    if (SameName(actions[i].name, name)) return i;
  return -1;
}

int KeyMgr::FindActionById(int id, int context) const {
  for (int i = 0; i < actions.Count(); ++i)
    if (actions[i].id == id && actions[i].context == context) return i;
  return -1;
}
