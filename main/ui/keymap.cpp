// The key map: the factory bindings with the user's "keybd14.ini" laid over
// them, key names and key texts, and the reverse lookup for shortcut texts.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/distrust.h"
#include "core/base/fileseen.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/boundedline.h"
#include "core/base/replacing.h"
#include "platform/dialog.h"
#include "scene/qili.h"
#include "ui/keymgr.h"

namespace {

constexpr int kPathMax = 1023;
constexpr int kKeyNameMax = 127;
constexpr int kActionNameMax = 1023;

// A line of the file: the modifier number, the key name and the action
// name, each bounded. Longer lines are consumed and refused whole.
constexpr int kLineMax = 8 + kKeyNameMax + kActionNameMax + 8;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The field of `line` from *at to the next blank, *at moved past it.
std::string Field(const std::string& line, size_t* at) {
  while (*at < line.size() && IsBlank(line[*at])) ++*at;
  const size_t from = *at;
  while (*at < line.size() && !IsBlank(line[*at])) ++*at;
  return line.substr(from, *at - from);
}

enum class Record { kOk, kBad, kBlank };

// One record, "%x %s %[^\n]" on one line: a hexadecimal number, a key name
// and the rest of the line (blanks inside and at its end kept).
Record ParseRecord(const std::string& line, unsigned* modifiers, std::string* key, std::string* action) {
  size_t at = 0;
  const std::string hex = Field(line, &at);
  if (hex.empty()) return Record::kBlank;
  char* end = nullptr;
  const unsigned long v = std::strtoul(hex.c_str(), &end, 16);
  if (*end || !std::isxdigit(static_cast<unsigned char>(hex[0]))) return Record::kBad;
  *modifiers = static_cast<unsigned>(v);
  *key = Field(line, &at);
  while (at < line.size() && IsBlank(line[at])) ++at;
  *action = line.substr(at);
  if (key->empty() || static_cast<int>(key->size()) > kKeyNameMax) return Record::kBad;
  if (action->empty() || static_cast<int>(action->size()) > kActionNameMax) return Record::kBad;
  return Record::kOk;
}

}  // namespace

void KeyMgr::BuildContextsAndNames() {
  contexts.SetCount(0);
  for (const KeyContext& c : kKeyContexts) contexts.Add(c);
  keyNames.SetCount(0);
  for (const KeyName& k : kKeyNames) keyNames.Add(k);
  // Byte-wise by name (the table is kept in that order; insertion sort is
  // stable and cheap on sorted input).
  for (int i = 1; i < keyNames.Count(); ++i) {
    KeyName k = keyNames[i];
    int j = i - 1;
    while (j >= 0 && std::strcmp(keyNames[j].name, k.name) > 0) {
      keyNames[j + 1] = keyNames[j];
      --j;
    }
    keyNames[j + 1] = k;
  }
}

void KeyMgr::BuildKeyContexts(const char* keyFile, const ScriptNames& exporters, const ScriptNames& importers,
                              const ScriptNames& tools) {
  BuildContextsAndNames();
  BuildRegistry(exporters, importers, tools);
  ResetKeyMapToFactory();
  if (!keyFile || !*keyFile) return;
  // Its keys run what it names: one another user could have written is
  // not read (the factory map stands) and not written over.
  if (!TrustedOrSaid("key map", keyFile, "read")) return;
  // Only an absent map is made anew: anything else in its place (a FIFO, a
  // folder) is skipped, and said, with the factory map kept.
  // The map as it is before it is read: a save writes over only this one,
  // another instance's map being kept aside first (core/base/fileseen.h).
  NoteFileSeen(keyFile, SeeFile(keyFile), "keyboard map");
  FileOpenResult how;
  if (FILE* f = OpenRegularFile(keyFile, &how)) {
    std::fclose(f);
    ReadKeyMapFile(keyFile);
  } else if (how == FileOpenResult::kAbsent) {
    WriteKeyMapFile(keyFile);
  }
}

void KeyMgr::FactoryBindings(Tab<KeyBinding>* out) const {
  out->SetCount(0);
  for (const KeyBinding& b : kFactoryKeyMap) {
    const int k = FindActionIndex(b.action);
    out->Add(KeyBinding{b.key, b.action, k >= 0 ? actions[k].context : -1});
  }
}

void KeyMgr::ResetKeyMapToFactory() { FactoryBindings(&bindings); }

namespace {

// The action a name from the file or the editor stands for: the name
// itself, else the current name of a renamed action; -1 when none.
template <typename Find>
int ResolveAction(const char* name, Find find) {
  int index = find(name);
  if (index >= 0) return index;
  for (const ActionRename& r : kActionRenames)
    if (KeyMgr::CompareActionNames(r.from, name) == 0) return find(r.to);
  return -1;
}

void FormatUnknownAction(char* text, size_t size, int count, const char* first) {
  if (count == 1)
    std::snprintf(text, size,
                  "Keyboard action '%.900s' not found, likely obsolete. Edit/Edit Keyboard Map then click Save to clear.",
                  first);
  else
    std::snprintf(text, size,
                  "%d keyboard actions not found, likely obsolete, the first '%.800s'. Edit/Edit Keyboard Map then "
                  "click Save to clear.",
                  count, first);
}

void FormatBadLines(char* text, size_t size, int count, int firstLine, const std::string& first) {
  if (count == 1)
    std::snprintf(text, size,
                  "Keyboard map line %d not read: '%.200s'. Edit/Edit Keyboard Map then click Save to clear.",
                  firstLine, first.c_str());
  else
    std::snprintf(text, size,
                  "%d keyboard map lines not read, the first line %d: '%.200s'. Edit/Edit Keyboard Map then click "
                  "Save to clear.",
                  count, firstLine, first.c_str());
}

// The actions by their upper-case names (the names compare case-free, as
// upper-case bytes), first of equal names, as FindActionIndex finds them.
class ActionIndex {
 public:
  explicit ActionIndex(const Tab<KeyAction>& actions) {
    for (int i = actions.Count() - 1; i >= 0; --i) byName[Upper(actions[i].name)] = i;
  }
  int Find(const char* name) const {
    auto it = byName.find(Upper(name));
    return it == byName.end() ? -1 : it->second;
  }

 private:
  static std::string Upper(const char* name) {
    std::string s(name);
    for (char& c : s) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
    return s;
  }
  std::unordered_map<std::string, int> byName;
};

// The bindings by key and context, each with its positions in order, so a
// file's line finds the first match at once instead of scanning the map.
class BindingIndex {
 public:
  explicit BindingIndex(const Tab<KeyBinding>& bindings) {
    for (int i = 0; i < bindings.Count(); ++i) at[Of(bindings[i].key, bindings[i].context)].push_back(i);
  }
  // The first position of the pair, or -1.
  int First(int key, int context) const {
    auto it = at.find(Of(key, context));
    return it == at.end() || it->second.empty() ? -1 : it->second.front();
  }
  void DropFirst(int key, int context) {
    std::vector<int>& v = at[Of(key, context)];
    v.erase(v.begin());
  }
  void Add(int key, int context, int position) { at[Of(key, context)].push_back(position); }

 private:
  static uint64_t Of(int key, int context) {
    return static_cast<uint64_t>(static_cast<uint32_t>(key)) << 32 | static_cast<uint32_t>(context);
  }
  std::unordered_map<uint64_t, std::vector<int>> at;
};

}  // namespace

void KeyMgr::SetKeyBinding(int key, const char* name) {
  const int index = ResolveAction(name, [this](const char* n) { return FindActionIndex(n); });
  int id = -1, context = -1;
  if (index >= 0) {
    id = actions[index].id;
    context = actions[index].context;
  } else {
    char text[1024];
    FormatUnknownAction(text, sizeof text, 1, name);
    MessageBox(scene ? scene->mainWindow : nullptr, text, "Quillmere", MB_OK | MB_ICONHAND);
  }
  for (int i = 0; i < bindings.Count(); ++i) {
    if (bindings[i].key != key || bindings[i].context != context) continue;
    if (index < 0 || id < 0) {
      for (int j = i; j + 1 < bindings.Count(); ++j) bindings[j] = bindings[j + 1];
      bindings.SetCount(bindings.Count() - 1);
    } else {
      bindings[i].action = actions[index].name;
    }
    return;
  }
  if (id == -1) return;
  bindings.Add(KeyBinding{key, actions[index].name, context});
}

// Each line as SetKeyBinding takes it, through the indexes: a removed
// binding is only marked (its action null) and the map closed up at the
// end, so the time grows with the lines, not with their square. Unknown
// actions are told once, in one message, at the end; so are lines that are
// no binding (a modifier that is not hexadecimal, a key name no key has, a
// field missing or too long), which are skipped. A read that fails keeps
// the map as it was and is said: half a key map is not the user's.
void KeyMgr::ReadKeyMapFile(const char* path) {
  FILE* f = OpenRegularFile(path);
  if (!f) return;
  const Tab<KeyBinding> before = bindings;
  const ActionIndex names(actions);
  BindingIndex index(bindings);
  int unknown = 0, bad = 0, lineNumber = 0, firstBad = 0;
  std::string firstUnknown, firstBadLine, line, key, action;
  unsigned modifiers = 0;
  for (LineRead read; (read = ReadBoundedLine(f, kLineMax, &line)) != LineRead::kEnd;) {
    if (read == LineRead::kError) {
      const std::string text = ReadFailedText(path, errno, "the key map in use is kept");
      std::fclose(f);
      bindings = before;
      MessageBox(scene ? scene->mainWindow : nullptr, text.c_str(), "Quillmere", MB_OK | MB_ICONHAND);
      return;
    }
    ++lineNumber;
    const Record r = read != LineRead::kLine ? Record::kBad : ParseRecord(line, &modifiers, &key, &action);
    if (r == Record::kBlank) continue;
    const int code = r == Record::kOk ? KeyCodeByName(key.c_str()) : 0;
    if (code == 0) {  // a bad line, or a key name no key has
      if (bad++ == 0) {
        firstBad = lineNumber;
        firstBadLine = line;
      }
      continue;
    }
    const char* name = action == "Image Preparation" ? "Image Preprocessor" : action.c_str();
    const int value = static_cast<int>((modifiers & 0xFFFFFFu) * 256u) + code;
    const int a = ResolveAction(name, [&names](const char* n) { return names.Find(n); });
    if (a < 0 && unknown++ == 0) firstUnknown = name;
    const int id = a >= 0 ? actions[a].id : -1;
    const int context = a >= 0 ? actions[a].context : -1;
    const int at = index.First(value, context);
    if (at >= 0 && (a < 0 || id < 0)) {
      bindings[at].action = nullptr;
      index.DropFirst(value, context);
    } else if (at >= 0) {
      bindings[at].action = actions[a].name;
    } else if (id != -1) {
      index.Add(value, context, bindings.Count());
      bindings.Add(KeyBinding{value, actions[a].name, context});
    }
  }
  std::fclose(f);
  int kept = 0;
  for (int i = 0; i < bindings.Count(); ++i)
    if (bindings[i].action) bindings[kept++] = bindings[i];
  bindings.SetCount(kept);
  if (unknown) {
    char text[1024];
    FormatUnknownAction(text, sizeof text, unknown, firstUnknown.c_str());
    MessageBox(scene ? scene->mainWindow : nullptr, text, "Quillmere", MB_OK | MB_ICONHAND);
  }
  if (bad) {
    char text[1024];
    FormatBadLines(text, sizeof text, bad, firstBad, firstBadLine);
    MessageBox(scene ? scene->mainWindow : nullptr, text, "Quillmere", MB_OK | MB_ICONHAND);
  }
}

bool KeyMgr::WriteKeyMapFile(const char* path) const {
  FILE* f = OpenReplacing(path);
  if (!f) return false;
  for (int i = 0; i < bindings.Count(); ++i) {
    const char* name = KeyCodeName(bindings[i].key & 0xFF);
    std::fprintf(f, "%4x %s %s\n", static_cast<unsigned>(bindings[i].key) >> 8, name ? name : "Unknown",
                 bindings[i].action);
  }
  return CloseReplacing(f);
}

const char* KeyMgr::FindKeyBinding(int key, int context) const {
  for (int i = 0; i < bindings.Count(); ++i)
    if (bindings[i].key == key && bindings[i].context == context) return bindings[i].action;
  return nullptr;
}

int KeyMgr::FindContextByName(const char* name) const {
  for (int i = 0; i < contexts.Count(); ++i)
    if (AsciiCaseCompare(contexts[i].name, name) == 0) return contexts[i].number;
  return -1;
}

int KeyMgr::KeyForAction(int id, int context) const {
  // Id 0 is no command: separators, and actions whose menu item has no id yet.
  if (id == 0) return 0;
  const int k = FindActionById(id, context);
  if (k < 0 || !actions[k].name[0]) return 0;
  int best = 0;
  for (int i = 0; i < bindings.Count(); ++i) {
    if (std::strcmp(bindings[i].action, actions[k].name) != 0) continue;
    if (best == 0 || bindings[i].key < best) best = bindings[i].key;
  }
  return best;
}

void KeyMgr::KeyText(int key, Str* out) const {
  out->Empty();
  if (key & kKeyControl) out->Append("Ctl+");
  if (key & kKeyCommand) out->Append("Cmd+");
  if (key & kKeyShift) out->Append("Shift+");
  const char* name = KeyCodeName(key & 0xFF);
  out->Append(name ? name : "Unknown");
}

int KeyMgr::KeyTextForAction(int id, int context, Str* out) const {
  const int key = KeyForAction(id, context);
  if (key == 0) return 0;
  KeyText(key, out);
  return 1;
}

const char* KeyMgr::KeyCodeName(int code) const {
  for (int i = 0; i < keyNames.Count(); ++i)
    if (keyNames[i].code == code) return keyNames[i].name;
  return nullptr;
}

int KeyMgr::KeyCodeByName(const char* name) const {
  for (int i = 0; i < keyNames.Count(); ++i)
    if (AsciiCaseCompare(keyNames[i].name, name) == 0) return keyNames[i].code;
  return 0;
}

bool KeyMapFilePath(const char* userFolder, Str* out) {
  Str path(userFolder ? userFolder : "");
  if (!path.IsEmpty()) {
    const int n = path.Len();
    if (path.Text()[n - 1] == '\\') {
      Str cut;
      cut.SetMid(path, 0, n - 1);
      path = cut;
      path.Append("/");
    } else if (path.Text()[n - 1] != '/') {
      path.Append("/");
    }
  }
  path.Append("keybd14.ini");
  if (path.Len() > kPathMax) return false;
  *out = path;
  return true;
}
