// The key map: the factory bindings with the user's "keybd14.ini" laid over
// them, key names and key texts, and the reverse lookup for shortcut texts.
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dialog.h"
#include "scene/qili.h"
#include "ui/keymgr.h"

namespace {

constexpr int kPathMax = 1023;
constexpr int kKeyNameMax = 127;
constexpr int kActionNameMax = 1023;

// Skips white space, line ends included; false at the end of the file.
bool SkipSpace(FILE* f) {
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return false;
  std::ungetc(c, f);
  return true;
}

// A field up to the next white space, at most `max` characters; a longer
// one is consumed and refused.
bool ReadWord(FILE* f, char* out, int max) {
  if (!SkipSpace(f)) return false;
  int n = 0, c;
  bool tooLong = false;
  while ((c = std::fgetc(f)) != EOF && !std::isspace(c)) {
    if (n < max) out[n++] = static_cast<char>(c);
    else tooLong = true;
  }
  if (c != EOF) std::ungetc(c, f);
  out[n] = 0;
  return !tooLong;
}

// The rest of the line (blanks kept), at most `max` characters; a longer
// one is consumed to its end and refused.
bool ReadRest(FILE* f, char* out, int max, bool* tooLong) {
  *tooLong = false;
  if (!SkipSpace(f)) return false;
  int n = 0, c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
    if (n < max) out[n++] = static_cast<char>(c);
    else *tooLong = true;
  }
  out[n] = 0;
  return n > 0;
}

// One record: "%x %s %[^\n]" with every field bounded. False ends reading.
enum class Record { kOk, kSkip, kEnd };
Record ReadRecord(FILE* f, unsigned* modifiers, char* key, char* action) {
  if (!SkipSpace(f)) return Record::kEnd;
  if (std::fscanf(f, "%x", modifiers) != 1) return Record::kEnd;
  const bool keyOk = ReadWord(f, key, kKeyNameMax);
  if (!keyOk && key[0] == 0) return Record::kEnd;
  bool tooLong = false;
  if (!ReadRest(f, action, kActionNameMax, &tooLong)) return Record::kEnd;
  return keyOk && !tooLong ? Record::kOk : Record::kSkip;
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
  if (FILE* f = std::fopen(keyFile, "r")) {
    std::fclose(f);
    ReadKeyMapFile(keyFile);
  } else {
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
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
// actions are told once, in one message, at the end.
void KeyMgr::ReadKeyMapFile(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  const ActionIndex names(actions);
  BindingIndex index(bindings);
  int unknown = 0;
  std::string firstUnknown;
  unsigned modifiers = 0;
  char key[kKeyNameMax + 1];
  char action[kActionNameMax + 1];
  for (;;) {
    const Record r = ReadRecord(f, &modifiers, key, action);
    if (r == Record::kEnd) break;
    if (r == Record::kSkip) continue;
    const char* name = std::strcmp(action, "Image Preparation") == 0 ? "Image Preprocessor" : action;
    const int value = static_cast<int>((modifiers & 0xFFFFFFu) * 256u) + KeyCodeByName(key);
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
}

bool KeyMgr::WriteKeyMapFile(const char* path) const {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  for (int i = 0; i < bindings.Count(); ++i) {
    const char* name = KeyCodeName(bindings[i].key & 0xFF);
    std::fprintf(f, "%4x %s %s\n", static_cast<unsigned>(bindings[i].key) >> 8, name ? name : "Unknown",
                 bindings[i].action);
  }
  const bool written = !std::ferror(f);
  return std::fclose(f) == 0 && written;
}

const char* KeyMgr::FindKeyBinding(int key, int context) const {
  for (int i = 0; i < bindings.Count(); ++i)
    if (bindings[i].key == key && bindings[i].context == context) return bindings[i].action;
  return nullptr;
}

int KeyMgr::FindContextByName(const char* name) const {
  for (int i = 0; i < contexts.Count(); ++i)
    if (strcasecmp(contexts[i].name, name) == 0) return contexts[i].number;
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
    if (strcasecmp(keyNames[i].name, name) == 0) return keyNames[i].code;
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
