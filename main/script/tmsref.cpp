/*
 * Supplies what a script object does when its class overrides nothing: counting references, owning
 * elements, converting to text or number, and answering operations it lacks with a run-time error.
 * The conversions call Evaluate first and then work on the result, held in a TmsHold so that a
 * temporary goes away afterwards. An element list owns one reference to each non-null element.
 * When the last reference goes, Release passes the object to Destroy, which queues whatever the
 * destructor releases in turn.
 */
#include "script/tmsref.h"

#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/localefree.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Objects whose destruction waits for the one running on this thread: a
// value nested a million deep is then freed in a loop, not on a million
// stack frames.
thread_local Tab<TmsRef*>* dying = nullptr;

// The outermost call puts its queue in dying and deletes the object; releases made by that
// destructor come back here, find dying set and only add to the queue. The loop takes from the
// back until nothing is left, so the stack depth stays the same however deep the value nests.
// dying must be null again before the local queue goes out of scope.
void Destroy(TmsRef* object) {
  if (dying) {
    dying->Add(object);
    return;
  }
  Tab<TmsRef*> queue;
  dying = &queue;
  delete object;
  while (queue.Count() > 0) {
    TmsRef* next = queue[queue.Count() - 1];
    queue.RemoveAt(queue.Count() - 1);
    delete next;
  }
  dying = nullptr;
}

char* AllocText(int size) { return static_cast<char*>(RetryMalloc(static_cast<size_t>(size))); }

}  // namespace

// 1,073,741,824 bytes; the shift is done in size_t, and the limit is a variable that can be
// changed at run time.
size_t TmsMaxTextBytes = size_t(1) << 30;

char* TmsCopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(RetryMalloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

TmsRef::~TmsRef() {
  for (int i = 0; i < elements.Count(); ++i)
    if (elements[i]) elements[i]->Release();
}

void TmsRef::Release() {
  if (refCount-- < 2) Destroy(this);
}

void TmsRef::CopyFrom(TmsRef* source) {
  interp = source->interp;
  line = source->line;
  int n = source->ElementCount();
  for (int i = 0; i < n; ++i) {
    TmsRef* e = source->ElementAt(i);
    // Clone returns a count of 0 and InsertElement raises it to 1, so this list becomes the sole
    // owner of the copy.
    InsertElement(ElementCount(), e ? e->Clone() : nullptr);
  }
}

void TmsRef::SetElement(int i, TmsRef* v) {
  // The new value is referenced before the old one is released, so storing an element over itself
  // cannot destroy it.
  if (v) v->AddRef();
  TmsRef* old = elements[i];
  if (old) old->Release();
  elements[i] = v;
}

void TmsRef::InsertElement(int i, TmsRef* v) {
  if (v) v->AddRef();
  elements.InsertAt(i, v);
}

void TmsRef::RemoveElement(int i) {
  TmsRef* old = elements[i];
  if (old) old->Release();
  elements.RemoveAt(i);
}

char* TmsRef::ToCString(char* buf, int size) {
  if (buf) buf[0] = 0;
  TmsHold value(Evaluate());
  if (!value.get()) return buf;
  switch (value->Kind()) {
    case kTmsString:
    case kTmsPoint:
    case kTmsVector:
      return value->ToCString(buf, size);
    case kTmsNumber:
      if (!buf) {
        buf = AllocText(128);
        size = 128;
      }
      // Ten significant digits: 0.1 + 0.2 gives 0.3, and 12345678901 gives 1.23456789e+10.
      CFormat(buf, static_cast<size_t>(size), "%.10lg", value->ToDouble());
      return buf;
    default:
      Error("can not convert to string");
      return buf;
  }
}

void TmsRef::ToStr(Str& out) {
  out.Empty();
  TmsHold value(Evaluate());
  if (!value.get()) return;
  switch (value->Kind()) {
    case kTmsString:
    case kTmsPoint:
    case kTmsVector:
      value->ToStr(out);
      return;
    case kTmsNumber:
      out.Printf("%.10lg", value->ToDouble());
      return;
    default:
      Error("can not convert to string");
  }
}

TmsRef* TmsRef::EvaluateNumber(double* number, bool* isNumber) {
  return TmsTakeNumber(Evaluate(), number, isNumber);
}

double TmsRef::ToDouble() {
  double number;
  bool isNumber;
  // For a plain number the result is null and the value is in number, so isNumber must be tested
  // before the null that means no value and gives 0.
  TmsHold value(EvaluateNumber(&number, &isNumber));
  if (isNumber) return number;
  if (!value.get()) return 0;
  switch (value->Kind()) {
    case kTmsString: {
      Str text;
      value->ToStr(text);
      return CAtof(text.Text());
    }
    case kTmsNumber:
      return value->ToDouble();
    default:
      Error("can not convert to double");
      return 0;
  }
}

double TmsRef::Compare(TmsRef* other) {
  Error("bad comparison");
  return 999;
}

void TmsRef::Describe(char* buf) {
  std::snprintf(buf, 256, "%s", TypeName());
}

void TmsRef::Dump(FILE* f, int depth) {
  char text[256];
  Describe(text);
  // An empty string padded to 3 * depth columns makes the indent, six blanks at depth 2; a null
  // child is indented like its siblings.
  std::fprintf(f, "%*s%s [%p]\n", 3 * depth, "", text, static_cast<void*>(this));
  for (int i = 0; i < ElementCount(); ++i) {
    TmsRef* e = ElementAt(i);
    if (e)
      e->Dump(f, depth + 1);
    else
      std::fprintf(f, "%*s%s\n", 3 * depth + 3, "", "(null)");
  }
}

TmsRef* TmsRef::GetAttr(const char* name, int line) {
  Error("Not an object with attributes, or unknown attribute");
  return nullptr;
}

int TmsRef::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  Error("Can't change attribute, or unknown attribute");
  return 0;
}

int TmsRef::ObjectCount() {
  Error("Not an object list");
  return 0;
}

TmsRef* TmsRef::ObjectAt(int index, int line) {
  Error("Not an object list");
  return nullptr;
}

int TmsRef::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  Error("Can't change object list's element");
  return 0;
}

TmsRef* TmsRef::KeyedGet(TmsRef* key, int line) {
  Error("Not a set-associative list");
  return nullptr;
}

int TmsRef::KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) {
  Error("Can't change set-associative list element");
  return 0;
}

TmsRef* TmsRef::OperatorNew() {
  Error("Operator new not supported for this object");
  return nullptr;
}

TmsRef* TmsRef::Call(const char* name, Tab<TmsRef*>& args, int callLine) {
  Tamsel::ExecError(interp, "Call, but not a function, or no member functions", callLine);
  return nullptr;
}

void TmsRef::Error(const char* message) { Tamsel::ExecError(interp, message, line); }
