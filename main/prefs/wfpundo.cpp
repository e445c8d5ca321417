/*
 * Reverts and reapplies single edits of the preset tree. The text, lock and link records keep
 * copies: Undo saves the current state before restoring the old one, so Redo has something to
 * write only after an Undo. The records for adding, removing and replacing move the object itself
 * between the tree and the record, and a null kept pointer means the tree owns it. Undo and Redo
 * must therefore alternate, and the stored indices fit only while the history is replayed in
 * order.
 */
#include "prefs/wfpundo.h"

#include "prefs/wfpreset.h"

namespace {
// Takes the child at `index` out of `parent`: detached and parentless.
WFPreset* TakeChild(WFPreset* parent, int index) {
  WFPreset* kid = parent->children[index];
  parent->children.RemoveAt(index);
  kid->parent = nullptr;
  kid->SetStore(nullptr);
  return kid;
}

void PutChild(WFPreset* parent, int index, WFPreset* kid) {
  parent->children.InsertAt(index, kid);
  kid->parent = parent;
  // The store is taken from the parent, so a child put back under a detached parent stays
  // detached.
  kid->SetStore(parent->store);
}

// Inline characters are already part of the record's sizeof. Text held outside costs its length
// plus the terminator: 40 such characters add 41 bytes.
int64_t StrBytes(const Str& s) { return s.IsInline() ? 0 : s.Len() + 1; }
}  // namespace

// ---- texts ----

WFPUndoText::WFPUndoText(Field f, WFPreset* p, const char* old) : field(f), preset(p), oldText(old) {}

Str& WFPUndoText::Target() {
  switch (field) {
    case kName: return preset->name;
    case kType: return preset->type;
    default: return preset->description;
  }
}

void WFPUndoText::Undo() {
  // The record is built with the old text alone, so the newer text is picked up here. Restoring
  // first would lose it and leave Redo writing the old text again.
  newText = Target();
  Target() = oldText;
}

void WFPUndoText::Redo() { Target() = newText; }

int64_t WFPUndoText::Size() { return sizeof(*this) + StrBytes(oldText) + StrBytes(newText); }

void WFPUndoName::GetName(Str* out) { out->Set("PresetName"); }
void WFPUndoType::GetName(Str* out) { out->Set("PresetType"); }
void WFPUndoDescription::GetName(Str* out) { out->Set("PresetDescription"); }

// ---- lock and link ----

void WFPUndoLocked::Undo() {
  newFlag = preset->locked;
  preset->locked = oldFlag;
}
void WFPUndoLocked::Redo() { preset->locked = newFlag; }
void WFPUndoLocked::GetName(Str* out) { out->Set("PresetLocked"); }
int64_t WFPUndoLocked::Size() { return sizeof(*this); }

WFPUndoLink::WFPUndoLink(WFPreset* p)
    : preset(p), oldLinkID(p->linkID), oldPathName(p->linkPathName), oldPresetType(p->linkPresetType) {}

void WFPUndoLink::Undo() {
  newLinkID = preset->linkID;
  newPathName = preset->linkPathName;
  newPresetType = preset->linkPresetType;
  preset->linkID = oldLinkID;
  preset->linkPathName = oldPathName;
  preset->linkPresetType = oldPresetType;
}

void WFPUndoLink::Redo() {
  preset->linkID = newLinkID;
  preset->linkPathName = newPathName;
  preset->linkPresetType = newPresetType;
}

void WFPUndoLink::GetName(Str* out) { out->Set("PresetLink"); }
int64_t WFPUndoLink::Size() {
  return sizeof(*this) + StrBytes(oldPathName) + StrBytes(oldPresetType) + StrBytes(newPathName) +
         StrBytes(newPresetType);
}

// ---- children ----

WFPUndoAddChild::~WFPUndoAddChild() { delete kept; }
// From here the record owns the child, with everything below it; if the redo steps are dropped,
// the destructor deletes it.
void WFPUndoAddChild::Undo() { kept = TakeChild(parent, index); }
void WFPUndoAddChild::Redo() {
  PutChild(parent, index, kept);
  // The tree owns the child again. A pointer left here would make the destructor delete a child
  // that is still in use.
  kept = nullptr;
}
void WFPUndoAddChild::GetName(Str* out) { out->Set("PresetAddChild"); }
int64_t WFPUndoAddChild::Size() { return sizeof(*this); }

WFPUndoRemoveChild::~WFPUndoRemoveChild() { delete kept; }
void WFPUndoRemoveChild::Undo() {
  PutChild(parent, index, kept);
  kept = nullptr;
}
void WFPUndoRemoveChild::Redo() { kept = TakeChild(parent, index); }
void WFPUndoRemoveChild::GetName(Str* out) { out->Set("PresetRemoveChild"); }
int64_t WFPUndoRemoveChild::Size() { return sizeof(*this); }

WFPUndoReplaceChild::~WFPUndoReplaceChild() {
  delete keptNew;
  delete keptOld;
}
void WFPUndoReplaceChild::Undo() {
  // Taking the new child out first frees the slot, so the old one lands at the same index and the
  // siblings keep their order.
  keptNew = TakeChild(parent, index);
  PutChild(parent, index, keptOld);
  keptOld = nullptr;
}
void WFPUndoReplaceChild::Redo() {
  keptOld = TakeChild(parent, index);
  PutChild(parent, index, keptNew);
  keptNew = nullptr;
}
void WFPUndoReplaceChild::GetName(Str* out) { out->Set("PresetReplaceChild"); }
int64_t WFPUndoReplaceChild::Size() { return sizeof(*this); }

// `to` counts positions before the child is taken out, so a move towards the end lands one lower.
// With A B C D, from 0 and to 3, the result is B C A D: A sits at 2, is taken from there and goes
// back to 0.
void WFPUndoMoveChild::Undo() {
  int at = from < to ? to - 1 : to;
  WFPreset* kid = parent->children[at];
  parent->children.RemoveAt(at);
  parent->children.InsertAt(from, kid);
}
void WFPUndoMoveChild::Redo() {
  WFPreset* kid = parent->children[from];
  if (from < to) {
    // Inserting before removing lets `to` be used unadjusted: A B C D becomes A B C A D, then B C
    // A D. In the other direction the removal lies at or behind `to` and does not shift it.
    parent->children.InsertAt(to, kid);
    parent->children.RemoveAt(from);
  } else {
    parent->children.RemoveAt(from);
    parent->children.InsertAt(to, kid);
  }
}
void WFPUndoMoveChild::GetName(Str* out) { out->Set("PresetMoveChild"); }
int64_t WFPUndoMoveChild::Size() { return sizeof(*this); }

// ---- values ----

WFPUndoAddValue::~WFPUndoAddValue() { delete kept; }
void WFPUndoAddValue::Undo() {
  // The preset's table gives up the pointer without destroying the value, which now lives and dies
  // with this record.
  kept = preset->values[index];
  preset->values.RemoveAt(index);
}
void WFPUndoAddValue::Redo() {
  preset->values.InsertAt(index, kept);
  kept = nullptr;
}
void WFPUndoAddValue::GetName(Str* out) { out->Set("PresetAddValue"); }
int64_t WFPUndoAddValue::Size() { return sizeof(*this); }

WFPUndoDeleteValue::~WFPUndoDeleteValue() { delete kept; }
void WFPUndoDeleteValue::Undo() {
  preset->values.InsertAt(index, kept);
  // Ownership is back with the preset, so the destructor must find null here.
  kept = nullptr;
}
void WFPUndoDeleteValue::Redo() {
  kept = preset->values[index];
  preset->values.RemoveAt(index);
}
void WFPUndoDeleteValue::GetName(Str* out) { out->Set("PresetDeleteValue"); }
int64_t WFPUndoDeleteValue::Size() { return sizeof(*this); }
