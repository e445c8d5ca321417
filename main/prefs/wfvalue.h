// WFValue: one named, typed value of a preset, with its text forms and the
// type names the preset files use.
#pragma once

#include <cstdint>

#include "core/base/str.h"

// Value types. The numbers are a file format (preset files store the names).
enum WFValueType {
  WFVT_missing = 0,
  WFVT_null = 1,
  WFVT_dbl = 2,
  WFVT_str = 3,
  WFVT_rgb = 4,    // dval: packed colour r + 256 g + 65536 b; data: 3 doubles
  WFVT_json = 5,   // data: JSON text
  WFVT_i64 = 6,    // ival
  WFVT_pnt = 7,    // data: 2 doubles x, y
  WFVT_vec = 8,    // data: 3 doubles
  WFVT_rect = 9,   // data: 4 doubles left, top, right, bottom
  WFVT_octet = 10, // data: 8 doubles
  WFVT_xform = 11, // data: 12 doubles (3x4 transform)
  WFVT_hwnd = 12,  // ival: a window handle; never written to files
};
constexpr int WFVT_last = WFVT_hwnd;

// "missing", "null", "dbl", ... "hwnd". A number outside 0..12 is an internal
// error in debug terms; it gives "missing".
const char* WFValueTypeName(int type);
// The type of a name; an unknown name gives WFVT_missing.
int WFValueTypeFromName(const char* name);
// Element count of the array types (rgb 3, pnt 2, vec 3, rect 4, octet 8,
// xform 12); 0 for every other type.
int WFValueArrayLength(int type);
// The packed colour of three channels: each clamped to 0..255 and rounded to
// the nearest integer (ties to even), then r + 256 g + 65536 b.
double WFPackColor(const double* rgb);

class WFValue {
public:
  WFValue() = default;
  ~WFValue();  // frees name, data and tooltip
  WFValue(const WFValue&) = delete;
  WFValue& operator=(const WFValue&) = delete;

  // Convenience constructors: a new value owning copies of the texts
  // (tooltip may be null).
  static WFValue* NewDbl(const char* name, double d, const char* tooltip = nullptr);
  static WFValue* NewStr(const char* name, const char* text, const char* tooltip = nullptr);
  static WFValue* NewI64(const char* name, int64_t v, const char* tooltip = nullptr);
  // An array type with `count` numbers from `nums` (the rest 0); rgb also gets
  // its packed colour.
  static WFValue* NewArray(int type, const char* name, const double* nums, int count,
                           const char* tooltip = nullptr);
  // An independent copy of `source` (new value, owned by the caller).
  static WFValue* Clone(const WFValue& source);

  // Makes `target` an independent copy of `source`; target's old contents are
  // freed first.
  static void CopyFrom(WFValue* target, const WFValue& source);

  // The text form: "(missing/unused)", "null", "%.9g", the text, "%lld",
  // "0x%llx", or "[a, b, ...]" with "%.9lg" elements. Always C-locale digits.
  void ToText(Str* out) const;
  // Sets name and type, then the contents from a text by type (see the
  // preset file format); frees the old contents first. A type outside 2..12
  // gets no data.
  void InitFromText(const char* newName, const char* text, int type);

  void SetName(const char* newName);
  void SetTooltip(const char* text);  // null or "" clears it
  // The text of a str or json value ("" when there is none); null for others.
  const char* Text() const;
  // The numbers of an array type; null for other types.
  double* Array() const;

  int valuetype = WFVT_missing;
  char* name = nullptr;   // malloc'd, owned
  union {
    double dval = 0;      // dbl, rgb (packed colour)
    int64_t ival;         // i64, hwnd
  };
  void* data = nullptr;   // malloc'd: text (str, json) or doubles (array types)
  char* tooltip = nullptr;  // malloc'd, may be null

private:
  void FreeContents();
};
