/*
 * Gives the script's scalar values, tokens and variable the bodies that the header leaves out,
 * along with their factories. Numbers take the busiest path: one that nobody holds is kept whole
 * in a per-thread array, and when it cannot be kept it is deleted and its memory goes to a
 * per-thread block list. TmsEndNumber sets this up at the first number a thread ends. Strings and
 * identifiers own a private copy of their text, so a clone never shares a buffer with its source.
 * A variable keeps its value in element 0 and passes object operations on to it.
 */
#include "script/values.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "script/freeblocks.h"

namespace {

// A copy of `text` cut to size - 1 bytes into buf, or a new allocated copy.
char* CopyOut(const char* text, char* buf, int size) {
  // Null text reads as empty. With a null buf the caller gets a new copy to free; with size 0 or
  // less buf comes back unwritten. Otherwise the result is always terminated: "true" into size 3
  // gives "tr".
  if (!text) text = "";
  if (!buf) return TmsCopyText(text);
  if (size <= 0) return buf;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buf, text, n);
  buf[n] = 0;
  return buf;
}

const char* TruthText(double value) { return value != 0 ? "true" : "false"; }

// Freed numbers' memory waits for reuse in `blocks`. Beside it, numbers
// ended on this thread and kept whole (`tmsSpareNumbers`): a call boxes each
// number argument and drops it on return, and building and destroying the
// object each time costs more than the call around it. They are destroyed
// first when the thread ends, their memory joining the blocks.
struct FreeNumbers {
  ~FreeNumbers() {
    // Closing the store comes first, so a number ended from here on is deleted rather than kept in
    // an array nobody will empty again. The deletes below hand their memory to `blocks`, which
    // still exists because members are destroyed after this body.
    TmsSpareNumbers& kept = tmsSpareNumbers;
    kept.room = 0;
    kept.ended = true;
    while (kept.count > 0) delete kept.spare[--kept.count];
  }
  TmsFreeBlocks<4096> blocks;
};
thread_local FreeNumbers freeNumbers;

}  // namespace

// The size test must match the one in operator delete, so that a block goes back to where it was
// taken from.
void* DoubleThing::operator new(size_t size) {
  return size == sizeof(DoubleThing) ? freeNumbers.blocks.Take(size) : ::operator new(size);
}

void DoubleThing::operator delete(void* p, size_t size) {
  if (size == sizeof(DoubleThing)) freeNumbers.blocks.Give(p);
  else ::operator delete(p);
}

TmsRef* DoubleThing::Clone() { return NewDoubleThing(interp, line, value); }

void DoubleThing::Describe(char* buf) { CFormat(buf, 256, "Double %lg", value); }

TmsRef* BooleanThing::Clone() {
  // The truth value is an integer; a fraction or an out-of-range value
  // truncates as a cast would, without undefined behaviour.
  double t = std::trunc(value);
  // NaN is tested first because it fails both range comparisons and would reach the cast. So 2.9
  // gives 2, 3e9 gives INT_MAX and NaN gives 0.
  int truth = std::isnan(t) ? 0 : t >= 2147483647.0 ? INT_MAX : t <= -2147483648.0 ? INT_MIN : static_cast<int>(t);
  return NewBooleanThing(interp, truth, line);
}

char* BooleanThing::ToCString(char* buf, int size) { return CopyOut(TruthText(value), buf, size); }

void BooleanThing::ToStr(Str& out) { out = TruthText(value); }

void BooleanThing::Describe(char* buf) { std::snprintf(buf, 256, "Boolean %s", TruthText(value)); }

StringThing::StringThing(Tamsel* interp, int line, const char* text)
    : TmsRef(interp, line), text(TmsCopyText(text)) {}

StringThing::~StringThing() { std::free(text); }

TmsRef* StringThing::Clone() { return NewStringThing(interp, text, line); }

char* StringThing::ToCString(char* buf, int size) { return CopyOut(text, buf, size); }

int StringThing::Length() { return text ? static_cast<int>(std::strlen(text)) : 0; }

void StringThing::Describe(char* buf) {
  // Text of up to 31 bytes is shown whole; 32 bytes give "String(32 char)". The callers' buffer
  // must hold 256 bytes.
  int n = Length();
  if (n < 32)
    std::snprintf(buf, 256, "String(%s)", text ? text : "");
  else
    std::snprintf(buf, 256, "String(%d char)", n);
}

IdentThing::IdentThing(Tamsel* interp, int line, const char* name)
    : TmsRef(interp, line), name(TmsCopyText(name)) {}

IdentThing::~IdentThing() { std::free(name); }

TmsRef* IdentThing::Clone() { return NewIdentThing(interp, name, line); }

char* IdentThing::ToCString(char* buf, int size) { return CopyOut(name, buf, size); }

void IdentThing::Describe(char* buf) { std::snprintf(buf, 256, "Ident %s", name ? name : ""); }

TmsRef* KeywordThing::Clone() { return NewKeywordThing(interp, code, line); }

void KeywordThing::Describe(char* buf) { std::snprintf(buf, 256, "Keyword %d", code); }

ContainerObThing::ContainerObThing(Tamsel* interp, int line) : TmsRef(interp, line) {
  tag = kTmsTagVariable;
  // Value() reads element 0 without checking the count, so the slot has to exist from
  // construction, even while the variable is empty.
  elements.Add(nullptr);
}

double ContainerObThing::ToDouble() {
  TmsRef* value = Value();
  if (value && value->tag == kTmsTagNumber) return static_cast<DoubleThing*>(value)->value;
  return TmsRef::ToDouble();
}

// TmsStoreNumber comes here when it cannot overwrite in place. If two variables share the number
// 5, its count is 2, so storing 6 through one makes a new number and the other still reads 5.
void TmsStoreNewNumber(TmsRef* node, TmsRef* target, double number) {
  TmsHold stored(NewDoubleThing(node->interp, node->line, number));
  if (!target->Assign(stored.get())) node->Error("Can't assign to this object");
}

TmsRef* ContainerObThing::Clone() {
  auto* copy = new ContainerObThing(interp, line);
  copy->name = name;
  TmsRef* value = Value();
  // Only an unnamed variable takes its value along, as a clone of its own; a named one is copied
  // empty, to be bound by name later.
  if (value && name.empty()) copy->SetElement(0, value->Clone());
  return copy;
}

int ContainerObThing::Kind() { return Value() ? Value()->Kind() : kTmsNone; }

void ContainerObThing::Describe(char* buf) { std::snprintf(buf, 256, "Container"); }

// The value itself is stored, not a clone, so several variables may hold one object. That sharing
// is why a number is overwritten in place only at reference count 1.
int ContainerObThing::Assign(TmsRef* value) {
  SetElement(0, value);
  return 1;
}

TmsRef* ContainerObThing::GetAttr(const char* name, int line) {
  return Value() ? Value()->GetAttr(name, line) : nullptr;
}

int ContainerObThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  return Value() ? Value()->SetAttr(name, value, target) : 0;
}

int ContainerObThing::ObjectCount() { return Value() ? Value()->ObjectCount() : 0; }

TmsRef* ContainerObThing::ObjectAt(int index, int line) {
  return Value() ? Value()->ObjectAt(index, line) : nullptr;
}

int ContainerObThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  return Value() ? Value()->SetObjectAt(index, value, target) : 0;
}

TmsRef* ContainerObThing::KeyedGet(TmsRef* key, int line) {
  return Value() ? Value()->KeyedGet(key, line) : nullptr;
}

int ContainerObThing::KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) {
  return Value() ? Value()->KeyedSet(key, value, target) : 0;
}

TmsRef* ContainerObThing::OperatorNew() { return Value() ? Value()->OperatorNew() : nullptr; }

TmsRef* ContainerObThing::Call(const char* name, Tab<TmsRef*>& args, int line) {
  return Value() ? Value()->Call(name, args, line) : nullptr;
}

int ContainerObThing::TakesNodeArgs() { return Value() ? Value()->TakesNodeArgs() : 0; }

void TmsEndNumber(DoubleThing* number) {
  TmsSpareNumbers& kept = tmsSpareNumbers;
  // Room 0 without `ended` means this thread has not ended a number here before. The second call
  // to TmsDisposeNumber then finds room and keeps the number; if it has elements it comes back
  // here, now with room set, and is deleted, so the two cannot call each other endlessly.
  if (kept.room == 0 && !kept.ended) {
    // Makes this thread's lists and with them their clean-up.
    static_cast<void>(&freeNumbers);
    // Room is opened only after the clean-up exists; otherwise kept numbers could outlive the
    // thread without being destroyed.
    kept.room = TmsSpareNumbers::kMax;
    TmsDisposeNumber(number);
    return;
  }
  delete number;
}

DoubleThing* TmsMakeNumber(Tamsel* interp, int line, double value) { return new DoubleThing(interp, line, value); }

BooleanThing* NewBooleanThing(Tamsel* interp, int truth, int line) {
  return new BooleanThing(interp, line, static_cast<double>(truth));
}

StringThing* NewStringThing(Tamsel* interp, const char* text, int line) {
  return new StringThing(interp, line, text);
}

IdentThing* NewIdentThing(Tamsel* interp, const char* name, int line) {
  return new IdentThing(interp, line, name);
}

// The factory takes code before line, the constructor line before code. Both are int, so a swap
// would compile unnoticed.
KeywordThing* NewKeywordThing(Tamsel* interp, int code, int line) {
  return new KeywordThing(interp, line, code);
}
