// The key manager: the action registry (every command a key can trigger,
// by name, command id and key context), the key contexts, the key names
// and the key map with its file "keybd14.ini". One global object,
// TheKeyMgr; main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"

class QilI;

// Key value: virtual-key code in bits 0-7, 0x100 Shift, 0x200 Control,
// 0x400 Command.
constexpr int kKeyShift = 0x100;
constexpr int kKeyControl = 0x200;
constexpr int kKeyCommand = 0x400;

struct KeyAction {
  const char* name;  // built-in: constant text; script actions: owned copies
  int32_t id;        // -1 only for "NONE"; -2 marks a script action during a refresh
  int32_t context;
};
struct KeyContext {
  int32_t number;
  const char* name;
};
struct KeyName {
  int32_t code;
  const char* name;
};
struct KeyBinding {
  int32_t key;
  const char* action;  // not owned: the registry's or the factory table's text
  int32_t context;
};

// A script list for the registry: the installed scripts' names by index.
struct ScriptNames {
  const char* const* names = nullptr;
  int count = 0;
};

constexpr int kBuiltinActionCount = 1110;
constexpr int kFactoryBindingCount = 161;
constexpr int kKeyNameCount = 155;
constexpr int kKeyContextCount = 26;

class KeyMgr {
 public:
  KeyMgr() = default;
  ~KeyMgr();
  KeyMgr(const KeyMgr&) = delete;
  KeyMgr& operator=(const KeyMgr&) = delete;

  QilI* scene = nullptr;  // set by each caller for its call (owner of message boxes)
  Tab<KeyBinding> bindings;
  Tab<KeyAction> actions;
  Tab<KeyContext> contexts;
  Tab<KeyName> keyNames;
  // Every script action text made, freed with the manager: a text outlives
  // its row (a rescan or a new registry drops rows, bindings may still
  // point at it).
  Tab<char*> ownedNames;

  // --- the registry ---
  // Built-in rows, then one action per script (exporters, importers, tools),
  // sorted case-free, then the duplicate check (a message per equal pair).
  void BuildRegistry(const ScriptNames& exporters, const ScriptNames& importers, const ScriptNames& tools);
  void AddScriptActions(const ScriptNames& list, const char* word, int base);
  // After a rescan: added + removed of the tools (the three kinds in order).
  int RefreshScriptActions(const ScriptNames& exporters, const ScriptNames& importers, const ScriptNames& tools);
  int RefreshScriptActionsOfKind(const ScriptNames& list, const char* word, int base, int limit);
  int FindActionIndex(const char* name) const;      // case-free; -1 when none
  int FindActionById(int id, int context) const;    // first in registry order; -1
  static int CompareActionNames(const char* a, const char* b);
  char* OwnedCopy(const char* name, const char* word);  // "<name> <word>", kept in ownedNames

  // --- contexts, key names, the key map ---
  // The whole start-up sequence: contexts, key names, the registry, the
  // factory map, then `keyFile` read, or written when it cannot be opened.
  void BuildKeyContexts(const char* keyFile, const ScriptNames& exporters, const ScriptNames& importers,
                        const ScriptNames& tools);
  void BuildContextsAndNames();
  void ResetKeyMapToFactory();
  void FactoryBindings(Tab<KeyBinding>* out) const;  // the factory map with its contexts
  void SetKeyBinding(int key, const char* action);
  void ReadKeyMapFile(const char* path);
  bool WriteKeyMapFile(const char* path) const;  // false when it cannot be written
  const char* FindKeyBinding(int key, int context) const;  // null when none
  int FindContextByName(const char* name) const;            // -1 when none
  int KeyForAction(int id, int context) const;              // 0 when none
  int KeyTextForAction(int id, int context, Str* out) const;
  void KeyText(int key, Str* out) const;
  const char* KeyCodeName(int code) const;  // null when no row has the code
  int KeyCodeByName(const char* name) const;  // case-free; 0 when unknown
};

extern KeyMgr TheKeyMgr;

// The path of "keybd14.ini" in `userFolder` (a final "\" becomes "/");
// false when it would be longer than 1,023 characters.
bool KeyMapFilePath(const char* userFolder, Str* out);

// The built-in tables (keytables.cpp).
extern const KeyAction kBuiltinActions[kBuiltinActionCount];
extern const KeyBinding kFactoryKeyMap[kFactoryBindingCount];  // contexts filled on install
extern const KeyName kKeyNames[kKeyNameCount];
extern const KeyContext kKeyContexts[kKeyContextCount];
struct ActionRename {
  const char* from;
  const char* to;
};
extern const ActionRename kActionRenames[20];
