// The scalar values of the scripting language (numbers, booleans, strings),
// its variable, and the two token classes the lexer hands to the parser.
// Values are never changed where anyone could see it: operators make new
// ones and an assignment replaces what a variable holds, so they are shared
// freely. (A number only its variable holds is overwritten instead.)
#pragma once

#include <cstddef>
#include <string>

#include "script/tmsref.h"

class DoubleThing;
// Ends a number nobody holds any more: it is kept, whole, for the next
// NewDoubleThing of its thread, which then only sets its fields.
inline void TmsDisposeNumber(DoubleThing* number);

// The numbers a thread keeps whole. Plain data, so that taking and giving
// back one is a few instructions inline; script/values.cpp gives `room` its
// kMax once it has made the thread's clean-up, which destroys them when the
// thread ends and leaves no room.
struct TmsSpareNumbers {
  static constexpr int kMax = 256;
  DoubleThing* spare[kMax];
  int count;
  int room;    // how many may be kept: 0 before the clean-up is made and after it ran
  bool ended;  // the thread's clean-up has run: nothing more is kept
};
inline thread_local TmsSpareNumbers tmsSpareNumbers{};
// The ways out of the inline paths, in script/values.cpp.
DoubleThing* TmsMakeNumber(Tamsel* interp, int line, double value);
void TmsEndNumber(DoubleThing* number);

class DoubleThing final : public TmsRef {
public:
  DoubleThing(Tamsel* interp, int line, double value) : TmsRef(interp, line), value(value) {
    tag = kTmsTagNumber;
  }
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  TmsRef* EvaluateNumber(double* number, bool* isNumber) override;
  int Kind() override { return kTmsNumber; }
  int TokenCode() override { return 314; }
  double ToDouble() override { return value; }
  const char* TypeName() override { return "Double"; }
  void Describe(char* buf) override;
  // Arithmetic makes and drops one number per operation, so freed numbers
  // are kept on a per-thread list for reuse instead of going back to malloc.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  // A number holds nothing that could nest, so it is deleted at once
  // rather than through the queue that keeps deep releases off the stack.
  void Release() override {
    if (refCount-- < 2) TmsDisposeNumber(this);
  }
  double value;
};

inline void TmsDisposeNumber(DoubleThing* number) {
  TmsSpareNumbers& kept = tmsSpareNumbers;
  // A number is never given elements; one that was is destroyed normally.
  if (kept.count < kept.room && number->elements.Count() == 0) {
    kept.spare[kept.count++] = number;
    return;
  }
  TmsEndNumber(number);
}

// Factory: the result has reference count 0.
inline DoubleThing* NewDoubleThing(Tamsel* interp, int line, double value) {
  TmsSpareNumbers& kept = tmsSpareNumbers;
  if (kept.count > 0) {
    DoubleThing* number = kept.spare[--kept.count];
    number->interp = interp;
    number->line = line;
    number->value = value;
    number->refCount = 0;
    return number;
  }
  return TmsMakeNumber(interp, line, value);
}

// For EvaluateNumber: a plain number's value out of `value` (destroying it
// when it is a temporary), anything else passed back.
inline TmsRef* TmsTakeNumber(TmsRef* value, double* number, bool* isNumber) {
  *isNumber = value && value->tag == kTmsTagNumber;
  if (!*isNumber) return value;
  *number = static_cast<DoubleThing*>(value)->value;
  if (value->refCount == 0) TmsDisposeNumber(static_cast<DoubleThing*>(value));  // a temporary nobody took
  return nullptr;
}

inline TmsRef* DoubleThing::EvaluateNumber(double* number, bool* isNumber) {
  return TmsTakeNumber(this, number, isNumber);
}

// Holds an integer truth value (normally 0 or 1) as a double.
class BooleanThing : public TmsRef {
public:
  BooleanThing(Tamsel* interp, int line, double value) : TmsRef(interp, line), value(value) {}
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsNumber; }
  int TokenCode() override { return 314; }
  char* ToCString(char* buf, int size) override;
  void ToStr(Str& out) override;
  double ToDouble() override { return value; }
  const char* TypeName() override { return "Boolean"; }
  void Describe(char* buf) override;
  double value;
};

// Text as bytes; a null text reads as empty.
class StringThing : public TmsRef {
public:
  StringThing(Tamsel* interp, int line, const char* text);
  ~StringThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsString; }
  int TokenCode() override { return 313; }
  char* ToCString(char* buf, int size) override;
  void ToStr(Str& out) override { out = text; }
  int Length() override;
  const char* TypeName() override { return "String"; }
  void Describe(char* buf) override;
  char* text;
};

class IdentThing : public TmsRef {
public:
  IdentThing(Tamsel* interp, int line, const char* name);
  ~IdentThing() override;
  TmsRef* Clone() override;
  int Kind() override { return kTmsToken; }
  int TokenCode() override { return 288; }
  char* ToCString(char* buf, int size) override;
  void ToStr(Str& out) override { out = name; }
  const char* TypeName() override { return "Ident"; }
  void Describe(char* buf) override;
  char* name;
};

class KeywordThing : public TmsRef {
public:
  KeywordThing(Tamsel* interp, int line, int code) : TmsRef(interp, line), code(code) {}
  TmsRef* Clone() override;
  int Kind() override { return kTmsToken; }
  int TokenCode() override { return code; }
  const char* TypeName() override { return "Keyword"; }
  void Describe(char* buf) override;
  int code;
};

// A variable: element 0 is its value (null when empty). Object operations
// go to the value; an empty variable answers them with 0 or null silently.
class ContainerObThing : public TmsRef {
public:
  ContainerObThing(Tamsel* interp, int line);
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return Value(); }
  TmsRef* EvaluateNumber(double* number, bool* isNumber) override {
    return TmsTakeNumber(Value(), number, isNumber);
  }
  double ToDouble() override;
  int Kind() override;
  const char* TypeName() override { return "Container"; }
  void Describe(char* buf) override;
  int Assign(TmsRef* value) override;
  TmsRef* GetAttr(const char* name, int line) override;
  bool GetNumberAttr(const char* name, double* out) override { return Value() && Value()->GetNumberAttr(name, out); }
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  int ObjectCount() override;
  TmsRef* ObjectAt(int index, int line) override;
  int SetObjectAt(int index, TmsRef* value, TmsRef* target) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) override;
  TmsRef* OperatorNew() override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  int TakesNodeArgs() override;
  // Element 0 is made with the variable and never removed, and nothing is
  // added after it: where the value sits stays fixed for the variable's
  // life (laid-out function bodies read it there).
  TmsRef* Value() { return elements.Items()[0]; }
  // The name the interpreter defined it under (empty for none). A copied
  // script tree keeps only the names of its variables, with no values: the
  // run that takes the copy binds them to its own variables of those names.
  std::string name;
};

// Stores the number in the variable or other place `target` names,
// reporting "Can't assign to this object" at `node` when it is no place. A
// variable's number that nobody else holds is overwritten rather than
// replaced: no one can tell the difference, and no object is made.
void TmsStoreNewNumber(TmsRef* node, TmsRef* target, double number);
inline void TmsStoreNumber(TmsRef* node, TmsRef* target, double number) {
  if (target->tag == kTmsTagVariable) {
    TmsRef* held = static_cast<ContainerObThing*>(target)->Value();
    if (held && held->tag == kTmsTagNumber && held->refCount == 1) {
      static_cast<DoubleThing*>(held)->value = number;
      return;
    }
  }
  TmsStoreNewNumber(node, target, number);
}

// The number a variable, or the read of a variable, holds: true with it in
// *number, else false.
inline bool TmsHeldNumber(TmsRef* node, double* number) {
  if (node->tag == kTmsTagRead) {
    if (node->elements.Count() < 1) return false;
    node = node->elements.Items()[0];
    if (!node) return false;
  }
  if (node->tag != kTmsTagVariable) return false;
  TmsRef* held = static_cast<ContainerObThing*>(node)->Value();
  if (!held || held->tag != kTmsTagNumber) return false;
  *number = static_cast<DoubleThing*>(held)->value;
  return true;
}

// The number a number literal, a variable or the read of a variable gives,
// read without evaluating anything: true with it in *number, else false.
inline bool TmsQuickNumber(TmsRef* node, double* number) {
  if (!node) return false;
  if (node->tag == kTmsTagNumber && node->refCount > 0) {
    *number = static_cast<DoubleThing*>(node)->value;
    return true;
  }
  return TmsHeldNumber(node, number);
}

// node->Evaluate() for an argument: the number a variable, or the read of
// one, holds is passed as it is held (a number is its own value).
inline TmsRef* TmsEvaluateArgument(TmsRef* node) {
  TmsRef* variable = node;
  if (node->tag == kTmsTagRead && node->elements.Count() > 0) variable = node->elements.Items()[0];
  if (variable && variable->tag == kTmsTagVariable) {
    TmsRef* held = static_cast<ContainerObThing*>(variable)->Value();
    if (held && held->tag == kTmsTagNumber) return held;
  }
  return node->Evaluate();
}

// Drops a reference, a number's without a virtual call.
inline void TmsRelease(TmsRef* value) {
  if (value->tag == kTmsTagNumber)
    static_cast<DoubleThing*>(value)->Release();
  else
    value->Release();
}

// node->EvaluateNumber, answering a number literal, a variable holding a
// number and the read of one without a virtual call.
inline TmsRef* TmsEvaluateNumber(TmsRef* node, double* number, bool* isNumber) {
  if (node->tag == kTmsTagNumber && node->refCount > 0) {
    *number = static_cast<DoubleThing*>(node)->value;
    *isNumber = true;
    return nullptr;
  }
  if (TmsHeldNumber(node, number)) {
    *isNumber = true;
    return nullptr;
  }
  return node->EvaluateNumber(number, isNumber);
}

// node->ToDouble(), a variable holding a number read without a call.
inline double TmsToDouble(TmsRef* node) {
  double number;
  return TmsHeldNumber(node, &number) ? number : node->ToDouble();
}

// Factories: each result has reference count 0.
BooleanThing* NewBooleanThing(Tamsel* interp, int truth, int line);
StringThing* NewStringThing(Tamsel* interp, const char* text, int line);
IdentThing* NewIdentThing(Tamsel* interp, const char* name, int line);
KeywordThing* NewKeywordThing(Tamsel* interp, int code, int line);
