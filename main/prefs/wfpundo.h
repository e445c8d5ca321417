// The eleven undo records of the preset tree. WFPreset's setters build them
// before changing anything and hand them to WFPTreeStore::Put; the store's
// transactions (WFPStore) only keep, revert, reapply and delete them. A
// record refers to its preset by pointer: it is only undone or redone in the
// state it was made for, which the order of the history guarantees.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/undo.h"

class WFPreset;
class WFValue;

// Name, type and description: the old text; Undo keeps the current one.
class WFPUndoText : public IUndo {
public:
  enum Field { kName, kType, kDescription };
  WFPUndoText(Field field, WFPreset* p, const char* oldText);
  void Undo() override;
  void Redo() override;
  int64_t Size() override;

  Field field;
  WFPreset* preset;
  Str oldText;
  Str newText;

private:
  Str& Target();
};

class WFPUndoName : public WFPUndoText {
public:
  WFPUndoName(WFPreset* p, const char* old) : WFPUndoText(kName, p, old) {}
  void GetName(Str* out) override;  // "PresetName"
};
class WFPUndoType : public WFPUndoText {
public:
  WFPUndoType(WFPreset* p, const char* old) : WFPUndoText(kType, p, old) {}
  void GetName(Str* out) override;  // "PresetType"
};
class WFPUndoDescription : public WFPUndoText {
public:
  WFPUndoDescription(WFPreset* p, const char* old) : WFPUndoText(kDescription, p, old) {}
  void GetName(Str* out) override;  // "PresetDescription"
};

class WFPUndoLocked : public IUndo {
public:
  WFPUndoLocked(WFPreset* p, int oldFlag) : preset(p), oldFlag(oldFlag) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetLocked"
  int64_t Size() override;

  WFPreset* preset;
  int oldFlag;
  int newFlag = 0;
};

class WFPUndoLink : public IUndo {
public:
  explicit WFPUndoLink(WFPreset* p);  // takes the current link fields as old
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetLink"
  int64_t Size() override;

  WFPreset* preset;
  int64_t oldLinkID;
  Str oldPathName, oldPresetType;
  int64_t newLinkID = 0;
  Str newPathName, newPresetType;
};

// Child records. A kept child is detached and parentless; the destructor
// destroys it.
class WFPUndoAddChild : public IUndo {
public:
  WFPUndoAddChild(WFPreset* parent, int index) : parent(parent), index(index) {}
  ~WFPUndoAddChild() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetAddChild"
  int64_t Size() override;

  WFPreset* parent;
  int index;
  WFPreset* kept = nullptr;
};

class WFPUndoRemoveChild : public IUndo {
public:
  WFPUndoRemoveChild(WFPreset* parent, int index, WFPreset* child)
      : parent(parent), index(index), kept(child) {}
  ~WFPUndoRemoveChild() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetRemoveChild"
  int64_t Size() override;

  WFPreset* parent;
  int index;
  WFPreset* kept;
};

class WFPUndoReplaceChild : public IUndo {
public:
  WFPUndoReplaceChild(WFPreset* parent, int index, WFPreset* oldChild)
      : parent(parent), index(index), keptOld(oldChild) {}
  ~WFPUndoReplaceChild() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetReplaceChild"
  int64_t Size() override;

  WFPreset* parent;
  int index;
  WFPreset* keptNew = nullptr;
  WFPreset* keptOld;
};

class WFPUndoMoveChild : public IUndo {
public:
  WFPUndoMoveChild(WFPreset* parent, int from, int to) : parent(parent), from(from), to(to) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetMoveChild"
  int64_t Size() override;

  WFPreset* parent;
  int from, to;
};

// Value records. A kept value is destroyed with the record.
class WFPUndoAddValue : public IUndo {
public:
  WFPUndoAddValue(WFPreset* p, int index) : preset(p), index(index) {}
  ~WFPUndoAddValue() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetAddValue"
  int64_t Size() override;

  WFPreset* preset;
  int index;
  WFValue* kept = nullptr;
};

class WFPUndoDeleteValue : public IUndo {
public:
  WFPUndoDeleteValue(WFPreset* p, int index, WFValue* value) : preset(p), index(index), kept(value) {}
  ~WFPUndoDeleteValue() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetDeleteValue"
  int64_t Size() override;

  WFPreset* preset;
  int index;
  WFValue* kept;
};
