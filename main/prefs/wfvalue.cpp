/*
 * Builds, copies, prints and parses named values whose type number decides how their storage is
 * read. Numbers and handles sit in the 8 bytes shared by `dval` and `ival`, while `data` points to
 * either a text or a fixed-length array of doubles. WFValueArrayLength tells these two apart for
 * copying, printing and parsing, so it must agree with what the constructors allocate. Name, data
 * and tooltip are separate malloc-family blocks owned by the value. A colour also keeps its packed
 * form in `dval`, next to its array.
 */
#include "prefs/wfvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "scene/types/uid.h"

namespace {
// Indexed by type number, so the order must follow the WFVT_ constants up to WFVT_last.
const char* const kTypeNames[] = {"missing", "null", "dbl",  "str",   "rgb",   "json", "i64",
                                  "pnt",     "vec",  "rect", "octet", "xform", "hwnd"};

// Null stays null, so an absent text is copied as absent. The result must be released with
// std::free, not delete.
char* DupText(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  QM_ASSERT(d != nullptr);
  std::memcpy(d, s, n);
  return d;
}

// The array starts zeroed; callers rely on this for elements they are not given.
double* NewNumbers(int n) {
  double* d = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
  QM_ASSERT(d != nullptr);
  return d;
}
}  // namespace

const char* WFValueTypeName(int type) {
  if (type < 0 || type > WFVT_last) return "missing";
  return kTypeNames[type];
}

int WFValueTypeFromName(const char* name) {
  if (!name) return WFVT_missing;
  for (int t = 0; t <= WFVT_last; ++t)
    if (std::strcmp(kTypeNames[t], name) == 0) return t;
  return WFVT_missing;
}

// Zero means the type has no number array. An array type left out here would have its doubles
// copied as text by CopyFrom.
int WFValueArrayLength(int type) {
  switch (type) {
    case WFVT_rgb: return 3;
    case WFVT_pnt: return 2;
    case WFVT_vec: return 3;
    case WFVT_rect: return 4;
    case WFVT_octet: return 8;
    case WFVT_xform: return 12;
    default: return 0;
  }
}

// The first component is the lowest byte: {255, 128, 1} gives 255 + 128 * 256 + 65536 = 98559.
// Each component is clamped before rounding, so none can spill into the next byte.
double WFPackColor(const double* rgb) {
  double packed = 0, scale = 1;
  for (int i = 0; i < 3; ++i) {
    double c = rgb[i];
    // NaN compares false both ways and would survive the clamp.
    if (!(c >= 0)) c = 0;
    if (c > 255) c = 255;
    packed += std::nearbyint(c) * scale;
    scale *= 256;
  }
  return packed;
}

WFValue::~WFValue() {
  FreeContents();
  std::free(name);
}

// Leaves the name and type alone. Clearing `ival` also clears `dval`, which InitFromText relies on
// when a text does not parse.
void WFValue::FreeContents() {
  std::free(data);
  data = nullptr;
  std::free(tooltip);
  tooltip = nullptr;
  ival = 0;
}

WFValue* WFValue::NewDbl(const char* n, double d, const char* tip) {
  WFValue* v = new WFValue;
  v->valuetype = WFVT_dbl;
  v->name = DupText(n ? n : "");
  v->dval = d;
  v->SetTooltip(tip);
  return v;
}

WFValue* WFValue::NewStr(const char* n, const char* text, const char* tip) {
  WFValue* v = new WFValue;
  v->valuetype = WFVT_str;
  v->name = DupText(n ? n : "");
  v->data = DupText(text ? text : "");
  v->SetTooltip(tip);
  return v;
}

WFValue* WFValue::NewI64(const char* n, int64_t i, const char* tip) {
  WFValue* v = new WFValue;
  v->valuetype = WFVT_i64;
  v->name = DupText(n ? n : "");
  v->ival = i;
  v->SetTooltip(tip);
  return v;
}

WFValue* WFValue::NewArray(int type, const char* n, const double* nums, int count, const char* tip) {
  int len = WFValueArrayLength(type);
  QM_ASSERT(len > 0);
  WFValue* v = new WFValue;
  v->valuetype = type;
  v->name = DupText(n ? n : "");
  double* a = NewNumbers(len);
  // Missing numbers stay 0 and surplus ones are ignored: two numbers for a WFVT_vec leave the
  // third at 0.
  for (int i = 0; i < count && i < len; ++i) a[i] = nums[i];
  v->data = a;
  if (type == WFVT_rgb) v->dval = WFPackColor(a);
  v->SetTooltip(tip);
  return v;
}

WFValue* WFValue::Clone(const WFValue& source) {
  WFValue* v = new WFValue;
  CopyFrom(v, source);
  return v;
}

void WFValue::CopyFrom(WFValue* target, const WFValue& source) {
  // Copying a value onto itself would otherwise free its contents before they are read.
  if (target == &source) return;
  target->FreeContents();
  std::free(target->name);
  target->valuetype = source.valuetype;
  target->name = DupText(source.name);
  target->ival = source.ival;  // the whole 8 bytes, double or integer
  int len = WFValueArrayLength(source.valuetype);
  // An array type without data keeps the null left by FreeContents.
  if (len > 0 && source.data) {
    double* a = NewNumbers(len);
    std::memcpy(a, source.data, sizeof(double) * len);
    target->data = a;
  } else if (len == 0) {
    // For types that hold no text the pointer is null, and DupText passes that on.
    target->data = DupText(static_cast<const char*>(source.data));
  }
  target->tooltip = DupText(source.tooltip);
}

void WFValue::SetName(const char* newName) {
  std::free(name);
  name = DupText(newName ? newName : "");
}

void WFValue::SetTooltip(const char* text) {
  std::free(tooltip);
  // An empty tooltip is stored as null, so there is one form for having none.
  tooltip = (text && *text) ? DupText(text) : nullptr;
}

// Null means the type is not textual; a textual value without data reads as "", which lets ToText
// pass the result straight on.
const char* WFValue::Text() const {
  if (valuetype != WFVT_str && valuetype != WFVT_json) return nullptr;
  return data ? static_cast<const char*>(data) : "";
}

double* WFValue::Array() const {
  if (WFValueArrayLength(valuetype) == 0) return nullptr;
  return static_cast<double*>(data);
}

void WFValue::ToText(Str* out) const {
  char buf[64];
  out->Empty();
  switch (valuetype) {
    case WFVT_missing: out->Set("(missing/unused)"); return;
    case WFVT_null: out->Set("null"); return;
    case WFVT_dbl:
      // Nine significant digits do not keep every double: 0.1234567891 prints as 0.123456789.
      CFormat(buf, sizeof buf, "%.9g", dval);
      out->Set(buf);
      return;
    case WFVT_str:
    case WFVT_json: out->Set(Text()); return;
    case WFVT_i64:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(ival));
      out->Set(buf);
      return;
    case WFVT_hwnd:
      std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(ival));
      out->Set(buf);
      return;
    default: break;
  }
  int len = WFValueArrayLength(valuetype);
  // An unknown type number leaves `out` empty.
  if (len == 0) return;
  const double* a = Array();
  out->Set("[");
  for (int i = 0; i < len; ++i) {
    // An array type without data prints as zeros, so a WFVT_pnt gives "[0, 0]".
    CFormat(buf, sizeof buf, "%.9lg", a ? a[i] : 0.0);
    if (i) out->Append(", ");
    out->Append(buf);
  }
  out->Append("]");
}

void WFValue::InitFromText(const char* newName, const char* text, int type) {
  FreeContents();
  SetName(newName);
  valuetype = type;
  if (!text) text = "";
  switch (type) {
    case WFVT_dbl: dval = CAtof(text); return;
    case WFVT_i64: ival = ParseDecimalInt(text); return;
    case WFVT_hwnd: {
      unsigned long long h = 0;
      // The prefix is required: "0x1f" gives 31, while "1f" does not match and leaves the 0 set by
      // FreeContents.
      if (std::sscanf(text, " 0x%llx", &h) == 1) ival = static_cast<int64_t>(h);
      return;
    }
    case WFVT_str:
    case WFVT_json: data = DupText(text); return;
    default: break;
  }
  int len = WFValueArrayLength(type);
  if (len == 0) return;  // missing, null and unknown numbers: no data
  double* a = NewNumbers(len);
  data = a;
  const char* p = std::strchr(text, '[');
  if (p) {
    ++p;
    for (int i = 0; i < len; ++i) {
      char* end;
      double d = CStrtod(p, &end);
      // An element that does not parse keeps its 0 and the scan goes on at the next comma: "[1, ,
      // 3]" as WFVT_vec gives 1, 0, 3. A list that ends early, or a text without "[", leaves the
      // rest at 0.
      if (end != p) a[i] = d;
      if (i + 1 == len) break;
      p = std::strchr(p, ',');
      if (!p) break;
      ++p;
    }
  }
  // The packed colour is derived from the array, so it is computed once all the components are in.
  if (type == WFVT_rgb) dval = WFPackColor(a);
}
