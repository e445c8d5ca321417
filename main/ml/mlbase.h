// The vocabulary shared with the model plug-in and the inference back end:
// counted interface objects reached through handles, result values instead
// of exceptions across library boundaries, and the text, memory and
// shape-array objects every side implements for itself. Everything here is
// inline so that each library builds its own copy of the implementations and
// an object is always destroyed by the code of the library that made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace ML {

// Element types, numbered as all three libraries number them.
enum class DataType : int32_t {
  U8 = 0, I8 = 1, U16 = 2, I16 = 3, U32 = 4, I32 = 5, U64 = 6, I64 = 7, F16 = 8, F32 = 9,
  Size64 = 10,  // the 64-bit entries of shape arrays
};

// The name the machine-learning tools print for a type; "" outside the table.
inline const char* dataTypeName(DataType type) {
  static const char* const kNames[] = {"U8", "I8", "U16", "I16", "U32", "I32",
                                       "U64", "I64", "F16", "F32", "U64"};
  const int i = static_cast<int>(type);
  return i >= 0 && i <= 10 ? kNames[i] : "";
}

namespace Util {
// Bytes per element of each type, filled when the library is loaded; a type
// outside it has no size (at() throws std::out_of_range).
inline const std::map<DataType, size_t> dataTypeSizeMap = {
    {DataType::U8, 1},  {DataType::I8, 1},  {DataType::U16, 2}, {DataType::I16, 2},
    {DataType::U32, 4}, {DataType::I32, 4}, {DataType::U64, 8}, {DataType::I64, 8},
    {DataType::F16, 2}, {DataType::F32, 4}, {DataType::Size64, 8}};
}  // namespace Util

// A counted object. Every counted class has it as a virtual base, so handles
// always count through the one part of the object.
class Reference {
public:
  virtual ~Reference() = default;
  // Each answers the new count.
  virtual int32_t addRef() = 0;
  virtual int32_t removeRef() = 0;
};

// The count: starts at 0; the removeRef that brings it back to 0 destroys
// the object through its virtual destructor, on whichever thread that is.
class ReferenceImp : public virtual Reference {
public:
  int32_t addRef() override { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t removeRef() override {
    const int32_t left = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

private:
  std::atomic<int32_t> count{0};
};

// A handle: one counted reference to an object, or none.
template <class T>
class Ptr {
public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  // Takes a reference of its own.
  explicit Ptr(T* object) : p(object) {
    if (p) p->addRef();
  }
  Ptr(const Ptr& other) : Ptr(other.p) {}
  Ptr(Ptr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  template <class U>
  Ptr(const Ptr<U>& other) : Ptr(static_cast<T*>(other.get())) {}
  ~Ptr() { reset(); }
  Ptr& operator=(Ptr other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  void reset() {
    if (T* old = std::exchange(p, nullptr)) old->removeRef();
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  explicit operator bool() const { return p != nullptr; }

private:
  T* p = nullptr;
};

// A new object handed out with count 1, its creator's reference.
template <class T, class... Args>
Ptr<T> make(Args&&... args) {
  return Ptr<T>(new T(std::forward<Args>(args)...));
}

// A block of memory. Status 0 is success.
class Handle {
public:
  virtual ~Handle() = default;
  virtual int32_t alloc(uint64_t bytes) = 0;
  virtual int32_t free() = 0;
  virtual uint64_t size() const = 0;
  virtual void* get() = 0;
};

class HandleImp : public Handle {
public:
  HandleImp() = default;
  HandleImp(const HandleImp&) = delete;
  HandleImp& operator=(const HandleImp&) = delete;
  ~HandleImp() override { free(); }
  // A fresh zero-filled block of n bytes; the old one is released first.
  int32_t alloc(uint64_t bytes) override {
    free();
    if (bytes) {
      block = new uint8_t[bytes]();
      length = bytes;
    }
    return 0;
  }
  int32_t free() override {
    delete[] block;
    block = nullptr;
    length = 0;
    return 0;
  }
  uint64_t size() const override { return length; }
  void* get() override { return block; }

private:
  uint8_t* block = nullptr;
  uint64_t length = 0;
};

// A text.
template <class C>
class StringT : public Handle, public virtual Reference {
public:
  virtual bool empty() const = 0;
};

// An immutable copy of a text, NUL-terminated.
template <class C>
class StringTImp : public StringT<C>, public ReferenceImp {
public:
  explicit StringTImp(const std::basic_string<C>& text) : text(text) {}
  explicit StringTImp(const C* text) : text(text ? text : std::basic_string<C>()) {}
  int32_t alloc(uint64_t) override { return 2; }
  int32_t free() override { return 2; }
  uint64_t size() const override { return text.size() * sizeof(C); }
  void* get() override { return const_cast<C*>(text.c_str()); }
  bool empty() const override { return text.empty(); }

private:
  const std::basic_string<C> text;
};

using String = StringT<char>;
using StringPtr = Ptr<StringT<char>>;

inline StringPtr makeString(const std::string& text) { return make<StringTImp<char>>(text); }

// The characters of a text handle as a program text; "" for none.
inline std::string text(const StringPtr& s) {
  if (!s) return std::string();
  return std::string(static_cast<const char*>(s->get()), s->size());
}

// An array of elements of one type; only the 64-bit shape entries exist.
template <DataType D>
class ArrayT;

template <>
class ArrayT<DataType::Size64> : public Handle, public virtual Reference {
public:
  // Fresh zeroed storage for n entries; the earlier entries are lost.
  virtual int32_t resize(uint64_t n) = 0;
  virtual uint64_t length() const = 0;
  // The address of entry i; no bounds test.
  virtual int64_t* operator[](int i) = 0;
  virtual int64_t* data() = 0;
};

template <DataType D>
class ArrayTImp;

template <>
class ArrayTImp<DataType::Size64> : public ArrayT<DataType::Size64>, public ReferenceImp {
public:
  int32_t alloc(uint64_t bytes) override { return store.alloc(bytes); }
  int32_t free() override { return store.free(); }
  uint64_t size() const override { return store.size(); }
  void* get() override { return store.get(); }
  int32_t resize(uint64_t n) override {
    if (n > UINT64_MAX / 8) throw std::bad_alloc();
    return alloc(8 * n);
  }
  uint64_t length() const override { return size() / 8; }
  int64_t* operator[](int i) override { return data() + i; }
  int64_t* data() override { return static_cast<int64_t*>(get()); }

private:
  HandleImp store;
};

using Shape = ArrayT<DataType::Size64>;

struct Void {};

// Code 0 success (the value is valid), 1 cancelled, anything else failure
// with a message saying why.
template <class T>
struct Result {
  int32_t code = 0;
  StringPtr message;
  T value{};
};

template <>
struct Result<Void> {
  int32_t code = 0;
  StringPtr message;
};

template <class T>
Result<T> failure(const std::string& why, int32_t code = 2) {
  Result<T> r;
  r.code = code;
  r.message = makeString(why);
  return r;
}

class CancellationException : public std::exception {
public:
  const char* what() const noexcept override { return "Render Cancelled"; }
};

namespace Util {

// "file:line: ", or "" without a file name.
inline std::string getFileLinePrefix(const char* file, int line) {
  if (!file) return std::string();
  return std::string(file) + ":" + std::to_string(line) + ": ";
}

// Code 0 returns; 1 throws the cancellation; anything else a runtime error:
// the place, then the result's message, or the context, " : " and the
// message when a context is given.
template <class R>
void throwIfError(const R& result, const std::string& context, const char* file, int line) {
  if (result.code == 0) return;
  if (result.code == 1) throw CancellationException();
  const std::string why = text(result.message);
  throw std::runtime_error(getFileLinePrefix(file, line) + (context.empty() ? why : context + " : " + why));
}

template <class R>
void throwIfError(const R& result, const char* file, int line) {
  throwIfError(result, std::string(), file, line);
}

template <class T>
T getResultOrThrow(const Result<T>& result, const std::string& message, const char* file, int line) {
  throwIfError(result, message, file, line);
  return result.value;
}

template <class T>
T getResultOrThrow(const Result<T>& result, const char* file, int line) {
  return getResultOrThrow(result, std::string(), file, line);
}

}  // namespace Util
}  // namespace ML
