/*
 * Keeps script objects and the values that carry them alive by intrusive reference counts. Objects
 * start at a count of 0, and each list slot or TmsValue that holds one adds a reference and drops
 * it when overwritten or destroyed. The element list is one reallocated pointer array in which
 * null slots are allowed, and indexes are checked by assert alone.
 */
#include "script/tmsref_standin.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "image/imgbuffer.h"

std::atomic<int> TmsRef::liveCount{0};

TmsValue::TmsValue(const TmsValue& other) { *this = other; }

// The copy constructor comes through here as well, with object still null from its initializer.
// Taking the new reference before dropping the old one keeps an object alive that both values
// share.
TmsValue& TmsValue::operator=(const TmsValue& other) {
  if (this == &other) return *this;
  if (other.object) other.object->AddRef();
  if (object) object->Release();
  type = other.type;
  number = other.number;
  text = other.text;
  std::memcpy(point, other.point, sizeof point);
  std::memcpy(rotation, other.rotation, sizeof rotation);
  object = other.object;
  return *this;
}

TmsValue::~TmsValue() {
  if (object) object->Release();
}

TmsValue TmsValue::Number(double v) {
  TmsValue out;
  out.type = kNumber;
  out.number = v;
  return out;
}

TmsValue TmsValue::Text(const std::string& s) {
  TmsValue out;
  out.type = kString;
  out.text = s;
  return out;
}

TmsValue TmsValue::Point(double x, double y, double z) {
  TmsValue out;
  out.type = kPoint;
  out.point[0] = x;
  out.point[1] = y;
  out.point[2] = z;
  return out;
}

TmsValue TmsValue::Object(TmsRef* object) {
  TmsValue out;
  out.type = kObject;
  out.object = object ? object->AddRef() : nullptr;
  return out;
}

TmsRef::TmsRef() { ++liveCount; }

TmsRef::~TmsRef() {
  for (int i = 0; i < count; ++i)
    if (elements[i]) elements[i]->Release();
  std::free(elements);
  --liveCount;
}

TmsRef* TmsRef::AddRef() {
  ++refs;
  return this;
}

void TmsRef::Release() {
  // A fresh object at 0 goes to -1 and is deleted too, so one Release disposes of an object nobody
  // took.
  if (--refs <= 0) delete this;
}

int TmsRef::Compare(TmsRef* other) { return this < other ? -1 : this > other ? 1 : 0; }

TmsRef* TmsRef::ElementAt(int i) const {
  assert(i >= 0 && i < count);
  return elements[i];
}

void TmsRef::SetElement(int i, TmsRef* value) {
  assert(i >= 0 && i < count);
  if (value) value->AddRef();
  if (elements[i]) elements[i]->Release();
  elements[i] = value;
}

void TmsRef::ReserveElements(int n) {
  // Capacity never shrinks. A failed realloc leaves the old block valid, so the loop can call
  // OutOfMemory and try again.
  if (n <= capacity) return;
  void* grown = nullptr;
  while (!(grown = std::realloc(elements, sizeof(TmsRef*) * static_cast<size_t>(n)))) OutOfMemory();
  elements = static_cast<TmsRef**>(grown);
  capacity = n;
}

void TmsRef::InsertElement(int i, TmsRef* value) {
  assert(i >= 0 && i <= count);
  // Grows by about three eighths plus four: capacities run 0, 4, 9, 16, 26. An index equal to
  // count appends, and the memmove then moves nothing.
  if (count == capacity) ReserveElements(capacity + (3 * capacity + 32) / 8);
  std::memmove(elements + i + 1, elements + i, sizeof(TmsRef*) * static_cast<size_t>(count - i));
  elements[i] = value ? value->AddRef() : nullptr;
  ++count;
}

void TmsRef::RemoveElement(int i) {
  assert(i >= 0 && i < count);
  if (elements[i]) elements[i]->Release();
  std::memmove(elements + i, elements + i + 1, sizeof(TmsRef*) * static_cast<size_t>(count - i - 1));
  --count;
}

// A shallow copy: both lists refer to the same element objects, while the named values are copied
// one by one.
TmsRef* ListThing::Clone() {
  auto* copy = new ListThing;
  copy->ReserveElements(ElementCount());
  for (int i = 0; i < ElementCount(); ++i) copy->InsertElement(i, ElementAt(i));
  copy->named = named;
  return copy;
}

std::string ListThing::Describe() { return "List of " + std::to_string(ElementCount()); }

QilImageThing::QilImageThing(ImgBuffer* image) : image(image) {
  if (image) image->AddRef();
}

QilImageThing::~QilImageThing() {
  if (image) image->Release();
}

TmsRef* QilImageThing::Clone() { return new QilImageThing(image); }

std::string QilImageThing::Describe() {
  char text[64];
  std::snprintf(text, sizeof text, "QilImage %p", static_cast<void*>(image));
  return text;
}
