// The Blackmagic RAW library's interfaces as brawhost uses them. The
// library cannot be shipped with this program: it is loaded at run time
// from the bundle's Frameworks (bmdlibs.h). Objects are COM-shaped: every
// interface begins with the query, add-reference and release slots, and
// every call answers a result code where 0 is success.
#pragma once

#include <cstdint>

typedef int32_t BmdResult;
constexpr BmdResult kBmdOk = 0;
constexpr BmdResult kBmdNotImplemented = static_cast<BmdResult>(0x80000001u);
constexpr BmdResult kBmdFail = static_cast<BmdResult>(0x80004005u);

// Texts cross the interface as UTF-8 C strings owned by the library.
typedef const char* BmdString;

typedef uint32_t BmdFourCC;
constexpr BmdFourCC BmdCode(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint8_t>(d);
}

// Variant types of metadata values.
enum BmdVariantType : int32_t {
  kBmdVariantEmpty = 0,
  kBmdVariantU8 = 1,
  kBmdVariantS16 = 2,
  kBmdVariantU16 = 3,
  kBmdVariantS32 = 4,
  kBmdVariantU32 = 5,
  kBmdVariantFloat32 = 6,
  kBmdVariantString = 7,
  kBmdVariantSafeArray = 8,
};

struct BmdSafeArray;  // opaque: read through the library's array functions

struct BmdVariant {
  BmdVariantType vt;
  union {
    uint8_t uint8Value;
    int16_t int16Value;
    uint16_t uint16Value;
    int32_t int32Value;
    uint32_t uint32Value;
    float float32Value;
    BmdString stringValue;
    BmdSafeArray* arrayValue;
  };
};

// The library's exported functions, bound by name.
typedef BmdResult (*BmdVariantInitFn)(BmdVariant* v);
typedef BmdResult (*BmdSafeArrayGetVartypeFn)(BmdSafeArray* a, BmdVariantType* type);
typedef BmdResult (*BmdSafeArrayGetBoundFn)(BmdSafeArray* a, uint32_t dimension, long* bound);
typedef BmdResult (*BmdSafeArrayAccessDataFn)(BmdSafeArray* a, void** data);

class IBmdUnknown {
 public:
  virtual BmdResult QueryInterface(const uint8_t* iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IBmdUnknown() = default;
};

class IBlackmagicRawMetadataIterator : public IBmdUnknown {
 public:
  virtual BmdResult Next() = 0;
  virtual BmdResult GetKey(BmdString* key) = 0;
  virtual BmdResult GetData(BmdVariant* data) = 0;

 protected:
  ~IBlackmagicRawMetadataIterator() = default;
};
