#include "prefs/presetfile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/base/fileutil.h"
#include "core/base/version.h"
#include "prefs/json.h"
#include "prefs/wfpreset.h"
#include "scene/types/uid.h"

namespace {
WFJson* NewI64Text(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return WFJson::NewStr(buf);
}

// The "value" of a value object (null for a type that is not written).
WFJson* ValueContent(const WFValue* v) {
  switch (v->valuetype) {
    case WFVT_missing:
    case WFVT_null: return new WFJson(WFJ_null);
    case WFVT_dbl: return WFJson::NewDbl(v->dval);
    case WFVT_str:
    case WFVT_json: return WFJson::NewStr(v->Text());
    case WFVT_i64: return NewI64Text(v->ival);
    default: break;
  }
  int n = WFValueArrayLength(v->valuetype);
  if (n == 0) return nullptr;  // hwnd and unknown numbers are left out
  WFJson* a = WFJson::NewArray();
  const double* d = v->Array();
  for (int i = 0; i < n; ++i) a->Add(nullptr, WFJson::NewDbl(d ? d[i] : 0.0));
  return a;
}

bool TypeWritten(int type) {
  return type != WFVT_dbl && type != WFVT_str && type != WFVT_null && type != WFVT_missing;
}

// `chain` holds the presets whose link copies are being written, so that a
// link inside its own target (A holds a link to A) ends instead of nesting
// copies for ever.
WFJson* PresetToJSONIn(const WFPreset* p, int mode, Tab<const WFPreset*>& chain) {
  WFJson* o = WFJson::NewAssoc();
  o->Add("uid", NewI64Text(p->uid));
  o->Add("name", WFJson::NewStr(p->name));
  o->Add("type", WFJson::NewStr(p->type));
  if (!p->description.IsEmpty()) o->Add("description", WFJson::NewStr(p->description));
  const WFPreset* target = nullptr;
  if (p->linkID != 0) {
    target = p->ResolveLink();
    if (target) {
      Str full;
      target->GetFullName(&full);
      o->Add("linkID", NewI64Text(target->uid));
      o->Add("linkPathName", WFJson::NewStr(full));
      o->Add("linkPresetType", WFJson::NewStr(target->type));
    } else {
      o->Add("linkID", NewI64Text(p->linkID));
      o->Add("linkPathName", WFJson::NewStr(p->linkPathName));
      o->Add("linkPresetType", WFJson::NewStr(p->linkPresetType));
    }
  }
  WFJson* values = nullptr;
  for (const WFValue* v : p->values) {
    WFJson* content = ValueContent(v);
    if (!content) continue;
    WFJson* vo = WFJson::NewAssoc();
    if (TypeWritten(v->valuetype)) vo->Add("type", WFJson::NewStr(WFValueTypeName(v->valuetype)));
    vo->Add("value", content);
    if (v->tooltip && *v->tooltip) vo->Add("tooltip", WFJson::NewStr(v->tooltip));
    if (!values) values = WFJson::NewAssoc();
    values->Add(v->name ? v->name : "", vo);
  }
  if (values) o->Add("values", values);
  if (p->children.Count()) {
    WFJson* kids = WFJson::NewArray();
    for (const WFPreset* kid : p->children) kids->Add(nullptr, PresetToJSONIn(kid, mode, chain));
    o->Add("children", kids);
  }
  if (mode == 2 && target) {
    bool onChain = target == p;
    for (const WFPreset* c : chain) onChain = onChain || c == target;
    if (!onChain) {
      chain.Add(target);
      o->Add("linkCopy", PresetToJSONIn(target, 2, chain));
      chain.RemoveAt(chain.Count() - 1);
    }
  }
  return o;
}

// One value from a member of "values"; false fails the whole preset.
bool ValueFromJSON(const char* name, const WFJson* member, WFPreset* preset, Str* error) {
  const WFJson* content = member;
  Str tooltip, typeName;
  bool hasType = false;
  if (member->ty == WFJ_assoc) {
    content = member->Find("value");
    member->GetString("tooltip", &tooltip);
    hasType = member->GetString("type", &typeName) != 0;
    if (!content) return true;  // no value, no error
  }
  WFValue* v = nullptr;
  switch (content->ty) {
    case WFJ_null:
      v = new WFValue;
      v->valuetype = WFVT_null;
      v->SetName(name);
      break;
    case WFJ_dbl: v = WFValue::NewDbl(name, content->dval); break;
    case WFJ_bool: error->Set("Unexpected JSON type in preset (bool)."); return false;
    case WFJ_str: {
      int type = hasType ? WFValueTypeFromName(typeName) : WFVT_str;
      // "missing" by name would also map to 0; only the three text types pass.
      if (!(type == WFVT_str || type == WFVT_json || type == WFVT_i64) ||
          (hasType && typeName != "str" && typeName != "json" && typeName != "i64")) {
        error->Set("Invalid type for JSON type/value pair.");
        return false;
      }
      v = new WFValue;
      v->InitFromText(name, content->text, type);
      break;
    }
    case WFJ_array: {
      if (!hasType) {
        error->Set("No array type");
        return false;
      }
      int type = WFValueTypeFromName(typeName);
      int n = WFValueArrayLength(type);
      if (n == 0 || content->Count() != n) {
        error->Set("Invalid type or count for JSON number array.");
        return false;
      }
      double nums[12] = {0};
      for (int i = 0; i < n; ++i) {
        const WFJson* e = content->At(i);
        if (e && e->ty == WFJ_dbl) nums[i] = e->dval;
        else error->Set("Non-number in number array");
      }
      v = WFValue::NewArray(type, name, nums, n);
      break;
    }
    default:
      // An object where a value belongs cannot be read as any value type.
      error->Set("Unexpected JSON type in preset (object).");
      return false;
  }
  if (!tooltip.IsEmpty()) v->SetTooltip(tooltip);
  preset->AppendValue(v);
  return true;
}
}  // namespace

WFJson* PresetToJSON(const WFPreset* preset, int linkCopyMode) {
  Tab<const WFPreset*> chain;
  chain.Add(preset);
  return PresetToJSONIn(preset, linkCopyMode, chain);
}

int PresetsToJSONText(const Tab<WFPreset*>& presets, const char* kind, const char* sourceName,
                      int linkCopyMode, int noTimes, Str* out, Str* error) {
  Str scratch;
  if (!error) error = &scratch;
  WFJson* top = WFJson::NewAssoc();
  top->Add("QuillmerePresetType", WFJson::NewStr(kind));
  top->Add("Version", WFJson::NewStr(kVersionYear));
  top->Add("Build", WFJson::NewStr(kVersionFull));
  top->Add("PresetVersion", WFJson::NewDbl(kPresetVersion));
  if (sourceName) top->Add("source", WFJson::NewStr(sourceName));
  if (!noTimes) {
    // One clock reading for both texts.
    time_t now = std::time(nullptr);
    struct tm local, utc;
    char buf[32];
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S local", &local);
    top->Add("LocalTime", WFJson::NewStr(buf));
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &utc);
    top->Add("UTCTime", WFJson::NewStr(buf));
  }
  WFJson* list = WFJson::NewArray();
  for (const WFPreset* p : presets)
    if (p) list->Add(nullptr, PresetToJSON(p, linkCopyMode));
  top->Add("Presets", list);
  int ok = WFJSONToStr(top, out, error);
  delete top;
  return ok;
}

WFPreset* PresetFromJSON(const WFJson* json, Str* error) {
  Str scratch;
  if (!error) error = &scratch;
  Str uid, name, type, text;
  if (!json || !json->GetString("uid", &uid)) {
    error->Set("Not a preset in preset file (no uid).");
    return nullptr;
  }
  if (!json->GetString("name", &name)) {
    error->Set("Not a preset in preset file (no name).");
    return nullptr;
  }
  if (!json->GetString("type", &type)) {
    error->Set("Not a preset in preset file (no type).");
    return nullptr;
  }
  WFPreset* p = WFPreset::WFPresetAttached(nullptr, ParseDecimalInt(uid));
  p->SetName(name);
  p->SetType(type);
  if (json->GetString("description", &text)) p->SetDescription(text);
  if (json->GetString("linkID", &text) && !text.IsEmpty()) {
    Str linkPath, linkType;
    json->GetString("linkPathName", &linkPath);
    json->GetString("linkPresetType", &linkType);
    p->SetLinkData(ParseDecimalInt(text), linkPath, linkType);
  }
  const WFJson* values = json->Find("values");
  if (values && values->ty == WFJ_assoc) {
    for (int i = 0; i < values->Count(); ++i) {
      if (!ValueFromJSON(values->KeyAt(i), values->At(i), p, error)) {
        delete p;
        return nullptr;
      }
    }
  }
  const WFJson* kids = json->Find("children");
  if (kids && kids->ty == WFJ_array) {
    for (int i = 0; i < kids->Count(); ++i)
      if (WFPreset* kid = PresetFromJSON(kids->At(i), error)) p->InsertChild(kid, -1);
  }
  const WFJson* copy = json->Find("linkCopy");
  if (copy && copy->ty == WFJ_assoc) p->linkCopy = PresetFromJSON(copy, error);
  return p;
}

int ParsePresetText(const char* text, Tab<WFPreset*>& out, double* version, Str* error) {
  Str scratch;
  if (!error) error = &scratch;
  Str readError;
  if (!text) text = "";
  // Editors on some systems start a UTF-8 file with a byte-order mark.
  if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
  WFJson* top = WFJSONread(text, &readError);
  if (!top) {
    error->Set("Couldn't decode the JSON data");
    return 0;
  }
  int result = 0;
  const WFJson* list = top->Find("Presets");
  const WFJson* ver = top->Find("PresetVersion");
  Str kind;
  if (top->ty != WFJ_assoc) {
    error->Set("JSON data isn't an associative list (JSON 'object')");
  } else if (!top->GetString("QuillmerePresetType", &kind)) {
    error->Set("Not a Quillmere preset file");
  } else if (!list || list->ty != WFJ_array) {
    error->Set("No preset list in file");
  } else {
    if (ver && ver->ty == WFJ_dbl) *version = ver->dval;
    if (*version < kPresetVersionOldest) {
      *version = 0;
    } else {
      for (int i = 0; i < list->Count(); ++i)
        if (WFPreset* p = PresetFromJSON(list->At(i), error)) out.Add(p);
      result = 1;
    }
  }
  delete top;
  return result;
}

int LoadPresetsIntoTarget(const char* text, WFPreset* target, double* version, Str* error) {
  Tab<WFPreset*> presets;
  if (!ParsePresetText(text, presets, version, error)) return 0;
  for (int i = target->children.Count() - 1; i >= 0; --i) target->DeleteChild(i);
  for (WFPreset* p : presets) target->InsertChild(p, -1);
  return 1;
}

int LoadPresetFileInto(const char* path, WFPreset* target, double* version, Str* error) {
  char* text = path ? ReadFileText(path) : nullptr;
  if (!text) {
    if (error) error->Set("Couldn't open preset file.");
    return 0;
  }
  int ok = LoadPresetsIntoTarget(text, target, version, error);
  std::free(text);
  return ok;
}
