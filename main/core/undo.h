// Undo records and the lists that own them. The hold protocol that fills them
// is a set of Scene members (scene/scene.h); the preset store keeps holds of
// the same shape and reuses IUndo, UndoList and AcceptUnit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/str.h"
#include "core/base/tab.h"

class Scene;
class NodeTab;

// One undoable change. A record belongs to exactly one list, which deletes it.
class IUndo {
public:
  virtual ~IUndo() = default;
  virtual void Undo() = 0;  // reverts the change in the scene
  virtual void Redo() = 0;  // applies it again
  virtual void GetName(Str* out) = 0;
  // Bytes the record holds; walked on every call (never cached).
  virtual int64_t Size() = 0;
};

// An owning list of records, oldest first, with a name.
class UndoList {
public:
  UndoList() = default;
  ~UndoList();  // deletes every record, first to last
  UndoList(const UndoList&) = delete;
  UndoList& operator=(const UndoList&) = delete;

  int Count() const { return records.Count(); }
  IUndo* operator[](int i) const { return records[i]; }
  IUndo* Last() const { return records[records.Count() - 1]; }
  void Add(IUndo* record) { records.Add(record); }

  void DeleteAll();  // first to last; the name stays
  void UndoAll();    // last to first
  void RedoAll();    // first to last
  void DeleteFirst();
  // Unlinks (does not delete) record i and closes the gap.
  IUndo* Remove(int i);
  // Moves every record of `source` to the end of this list, in order.
  void TakeAll(UndoList* source);
  // Sum of the records' Size.
  int64_t TotalSize() const;
  // "List %s (%d items):" and a line per record with its name and size.
  void Dump(FILE* f, const char* title) const;

  Tab<IUndo*> records;
  Str name;
};

// One accepted step: a label and the records it took over.
class AcceptUnit : public IUndo {
public:
  // Takes over every record of `source` (left empty, storage released) and
  // copies its name.
  AcceptUnit(const char* label, UndoList* source);
  ~AcceptUnit() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override;

  char* label;
  UndoList records;
};

// Two records acting as one step (merged accepts).
class CarCdrUndo : public IUndo {
public:
  CarCdrUndo(IUndo* car, IUndo* cdr) : car(car), cdr(cdr) {}
  ~CarCdrUndo() override;
  void Undo() override;  // cdr, then car
  void Redo() override;  // car, then cdr
  void GetName(Str* out) override;  // the name of cdr
  int64_t Size() override;

  IUndo* car;
  IUndo* cdr;
};

// A change of the whole database kept as whole trees: `ov` while the change
// is in effect, `nv` while it is undone; never both.
class Mondo : public IUndo {
public:
  explicit Mondo(Scene* scene) : scene(scene) {}
  ~Mondo() override;
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "Mondo change"
  int64_t Size() override;          // 32 + the trees held

  Scene* scene;
  NodeTab* ov = nullptr;
  NodeTab* nv = nullptr;
};

// Appends " (%.1fmb)" above 1 MB, " (%.0fmb)" above 10 MB, nothing otherwise.
void AppendUndoSizeText(Str* out, int64_t size);

// The history limits the scene and the preset store share (preferences 24,
// 347, 348 and 349 of group "Undo/Redo").
struct UndoLimits {
  int maxSteps = 200;              // most steps kept
  int minSteps = 12;               // never dropped for memory
  int64_t maxBytes = 100 << 20;    // newest steps worth this much always stay
  int64_t overageBytes = 5 << 20;  // older steps kept past that, up to this much
};
// The limits as the preferences say, read through `prefInt` (a preference
// id to its value, 0 when missing or of another type). A value outside its
// range, as a hand-edited file may hold, takes its factory value: a limit
// read as 0 would otherwise wipe the whole history.
UndoLimits ReadUndoLimits(int (*prefInt)(int id));
// Drops the oldest steps: first down to maxSteps; then, past the newest
// steps whose sizes add up to just over maxBytes, the older ones as far as
// they are worth overageBytes or more, never below minSteps.
void TrimUndoSteps(UndoList* steps, const UndoLimits& limits);
