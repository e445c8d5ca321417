// TmsRef: the one base of everything the scripting language handles (values,
// tokens, parse-tree nodes, functions, variables, script objects). It holds
// the child elements, the intrusive reference count, the owning interpreter
// and the line the object was made at, and gives every one of the virtual
// operations a default that does nothing or reports a run-time error, so any
// value can be asked anything and answers with a defined error.
#pragma once

#include <cstdio>

#include "core/base/str.h"
#include "core/base/tab.h"

class Tamsel;

// A malloc'd copy of the text (retrying while memory is short); null for null.
char* TmsCopyText(const char* text);
// The longest text a script may build: a string doubled in a loop reaches
// any size in a few dozen passes, and past this its growth is a run-time
// error rather than the end of the program for want of memory.
extern size_t TmsMaxTextBytes;

// Value categories returned by Kind.
enum TmsKind {
  kTmsNone = 0, kTmsString = 1, kTmsNumber = 2, kTmsObject = 3, kTmsList = 4, kTmsFunction = 5,
  kTmsToken = 6, kTmsExpression = 7, kTmsTransform = 8, kTmsVector = 9, kTmsPoint = 10
};

// What the hot paths may know of an object without a virtual call: a plain
// number (DoubleThing, not a truth value), a variable (ContainerObThing), a
// script's function (FunctionDefThing) or the read of a value (EvalThing);
// and the nodes a function body runs through on every call, so statements
// and operators reach each other by direct calls (script/nodedispatch.h).
enum TmsTag : unsigned char {
  kTmsTagOther = 0, kTmsTagNumber = 1, kTmsTagVariable = 2, kTmsTagFunction = 3, kTmsTagRead = 4,
  kTmsTagStmtList = 5, kTmsTagIf = 6, kTmsTagFlow = 7, kTmsTagCall = 8, kTmsTagBinary = 9,
  kTmsTagCompare = 10, kTmsTagAssign = 11
};

class TmsRef {
public:
  TmsRef(Tamsel* interp, int line) : interp(interp), line(line) {}
  virtual ~TmsRef();
  TmsRef(const TmsRef&) = delete;
  TmsRef& operator=(const TmsRef&) = delete;

  TmsRef* AddRef() {
    ++refCount;
    return this;
  }
  // Destroys the object when the count before the decrement was below 2, so
  // one Release disposes of a temporary nobody took. Destruction never
  // recurses: the elements an object frees are freed after it, in a loop.
  virtual void Release();
  // A new, independent copy with reference count 0.
  virtual TmsRef* Clone() = 0;
  // Gives this fresh object the source's interpreter, line and a copy of its
  // elements (each cloned).
  void CopyFrom(TmsRef* source);
  // Values return themselves, nodes their value; no reference for the caller.
  virtual TmsRef* Evaluate() { return nullptr; }
  // Evaluates once, as Evaluate does, except that a plain number comes back
  // in *number with *isNumber set and a null result, so arithmetic on
  // numbers makes no objects. Otherwise *isNumber is false and the result is
  // what Evaluate gives.
  virtual TmsRef* EvaluateNumber(double* number, bool* isNumber);
  virtual int Kind() { return kTmsNone; }
  virtual int TokenCode() { return 0; }
  virtual int ElementCount() { return elements.Count(); }
  virtual TmsRef* ElementAt(int i) { return elements[i]; }
  virtual void SetElement(int i, TmsRef* v);
  virtual void InsertElement(int i, TmsRef* v);
  virtual void RemoveElement(int i);
  virtual void ReserveElements(int n) { elements.Reserve(n); }
  // With no buffer the text is allocated and the caller frees it.
  virtual char* ToCString(char* buf, int size);
  virtual void ToStr(Str& out);
  virtual int Length() { return 0; }
  virtual double ToDouble();
  virtual int GetComponents(double* out) { return 0; }
  virtual double Compare(TmsRef* other);
  virtual const char* TypeName() = 0;
  // buf holds 256 bytes.
  virtual void Describe(char* buf);
  void Dump(FILE* f, int depth);
  virtual int Assign(TmsRef* value) { return 0; }
  virtual TmsRef* GetAttr(const char* name, int line);
  // A number attribute given without an object made for it: true with the
  // value in *out, false when the attribute is not a plain number (GetAttr
  // then answers, errors included).
  virtual bool GetNumberAttr(const char* name, double* out) { return false; }
  virtual int SetAttr(const char* name, TmsRef* value, TmsRef* target);
  virtual int ObjectCount();
  virtual TmsRef* ObjectAt(int index, int line);
  virtual int SetObjectAt(int index, TmsRef* value, TmsRef* target);
  virtual TmsRef* KeyedGet(TmsRef* key, int line);
  virtual int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target);
  virtual TmsRef* OperatorNew();
  virtual int Delete() { return 0; }
  virtual int IsDeleted() { return 0; }
  // Errors are reported at `line`, the line of the call.
  virtual TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line);
  virtual int TakesNodeArgs() { return 0; }

  // A run-time error at this object's line.
  void Error(const char* message);
  int RefCount() const { return refCount; }

  Tab<TmsRef*> elements;
  int refCount = 0;
  TmsTag tag = kTmsTagOther;
  Tamsel* interp;
  int line;
};

// Holds a result for the time of a use and drops it afterwards, so a
// temporary is destroyed and a held value keeps its count.
class TmsHold {
public:
  explicit TmsHold(TmsRef* value) : value(value) {
    if (value) value->AddRef();
  }
  ~TmsHold() {
    if (value) value->Release();
  }
  TmsHold(const TmsHold&) = delete;
  TmsHold& operator=(const TmsHold&) = delete;
  TmsRef* get() const { return value; }
  TmsRef* operator->() const { return value; }

private:
  TmsRef* value;
};
