// Undo records and the lists that own them; the preset store's holds use
// them as the scene's do. Mondo, which holds whole scene trees, is with the
// hold protocol in undo.cpp.
#include "core/undo.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/localefree.h"
#include "core/undo_pvt.h"

// ---------------------------------------------------------------- UndoList

UndoList::~UndoList() { DeleteAll(); }

void UndoList::DeleteAll() {
  for (int i = 0; i < records.Count(); i++) delete records[i];
  records.Clear();
}

void UndoList::UndoAll() {
  for (int i = records.Count() - 1; i >= 0; i--) records[i]->Undo();
}

void UndoList::RedoAll() {
  for (int i = 0; i < records.Count(); i++) records[i]->Redo();
}

void UndoList::DeleteFirst() {
  if (records.Count() == 0) return;
  delete records[0];
  records.RemoveAt(0);
}

IUndo* UndoList::Remove(int i) {
  IUndo* record = records[i];
  records.RemoveAt(i);
  return record;
}

void UndoList::TakeAll(UndoList* source) {
  for (int i = 0; i < source->Count(); i++) records.Add(source->records[i]);
  source->records.Clear();
}

int64_t UndoList::TotalSize() const {
  int64_t total = 0;
  for (int i = 0; i < records.Count(); i++) total += records[i]->Size();
  return total;
}

void UndoList::Dump(FILE* f, const char* title) const {
  std::fprintf(f, "List %s (%d items):\n", title, records.Count());
  for (int i = 0; i < records.Count(); i++) {
    Str name;
    records[i]->GetName(&name);
    int64_t size = records[i]->Size();
    if (size <= kUndoMegabyte)
      std::fprintf(f, "   %d: %s (%d by)\n", i, name.Text(), static_cast<int>(size));
    else
      CPrint(f, "   %d: %s (%.2lf MB)\n", i, name.Text(),
                   static_cast<double>(size) / kUndoMegabyte);
  }
}

// ------------------------------------------------------- AcceptUnit & pairs

AcceptUnit::AcceptUnit(const char* text, UndoList* source) : label(strdup(text ? text : "")) {
  // The source's storage goes too: a Tab never shrinks, and the pending
  // list of a big hold would otherwise keep its array for good.
  records.records = source->records;
  records.name = source->name;
  source->records.~Tab<IUndo*>();
  new (&source->records) Tab<IUndo*>();
}

AcceptUnit::~AcceptUnit() { std::free(label); }
void AcceptUnit::Undo() { records.UndoAll(); }
void AcceptUnit::Redo() { records.RedoAll(); }
void AcceptUnit::GetName(Str* out) { out->Set(label); }
int64_t AcceptUnit::Size() { return records.TotalSize(); }

CarCdrUndo::~CarCdrUndo() {
  delete cdr;
  delete car;
}
void CarCdrUndo::Undo() {
  cdr->Undo();
  car->Undo();
}
void CarCdrUndo::Redo() {
  car->Redo();
  cdr->Redo();
}
void CarCdrUndo::GetName(Str* out) { cdr->GetName(out); }
int64_t CarCdrUndo::Size() { return car->Size() + cdr->Size(); }

void AppendUndoSizeText(Str* out, int64_t size) {
  double mb = static_cast<double>(size) / kUndoMegabyte;
  if (size > 10 * kUndoMegabyte)
    out->AppendPrintf(" (%.0fmb)", mb);
  else if (size > kUndoMegabyte)
    out->AppendPrintf(" (%.1fmb)", mb);
}

// ------------------------------------------------------------ limits

namespace {
// A preference read outside [lo, hi] takes its factory value.
int InRangeOr(int value, int lo, int hi, int factory) {
  return value >= lo && value <= hi ? value : factory;
}
}  // namespace

UndoLimits ReadUndoLimits(int (*prefInt)(int id)) {
  // Preference ids and ranges of group "Undo/Redo".
  constexpr int kUndoLimit = 24, kUndoMinimum = 347, kUndoMemory = 348, kUndoOverage = 349;
  UndoLimits limits;
  limits.maxSteps = InRangeOr(prefInt(kUndoLimit), 1, 100000, limits.maxSteps);
  limits.minSteps = InRangeOr(prefInt(kUndoMinimum), 1, 100, limits.minSteps);
  limits.maxBytes =
      static_cast<int64_t>(InRangeOr(prefInt(kUndoMemory), 1, 100000, 100)) * kUndoMegabyte;
  limits.overageBytes =
      static_cast<int64_t>(InRangeOr(prefInt(kUndoOverage), 1, 10000, 5)) * kUndoMegabyte;
  return limits;
}

void TrimUndoSteps(UndoList* steps, const UndoLimits& limits) {
  while (steps->Count() > limits.maxSteps) steps->DeleteFirst();
  int64_t sum = 0;
  int over = -1;  // the newest step at which the sum passes the limit
  for (int k = steps->Count() - 1; k >= 0; k--) {
    sum += (*steps)[k]->Size();
    if (sum > limits.maxBytes) {
      over = k;
      break;
    }
  }
  if (over <= 0) return;
  int64_t older = 0;
  int cut = -1;  // steps 0..cut go
  for (int k = over - 1; k >= 0; k--) {
    older += (*steps)[k]->Size();
    if (older >= limits.overageBytes) {
      cut = k;
      break;
    }
  }
  for (int d = 0; d <= cut && steps->Count() > limits.minSteps; d++) steps->DeleteFirst();
}
