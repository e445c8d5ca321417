// The JSON text of mock presets: one object per mock preset with "name",
// "values" (one member per value) and "children", written and read by the
// preset store's JSON writer and reader.
#include <cstring>

#include "prefs/json.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/mockpreset.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Wraps an array in the two-member form that ReadEntry takes apart again: the vector (1, 2, 3)
// becomes {"value": [1, 2, 3], "type": "Vector"}.
WFJson* TypedEntry(const char* type, WFJson* array) {
  WFJson* e = WFJson::NewAssoc();
  e->Add("value", array);
  e->Add("type", WFJson::NewStr(type));
  return e;
}

// The entry of one script value; null for a type the text has no form for.
WFJson* Entry(TmsRef* v, bool* ok) {
  *ok = true;
  // A none value has a form, JSON null, so *ok stays true. ReadEntry adds nothing for null, so
  // such a name does not come back when the text is read.
  if (!v || v->Kind() == kTmsNone) return new WFJson(WFJ_null);
  const int kind = v->Kind();
  if (kind == kTmsNumber) return WFJson::NewDbl(v->ToDouble());
  if (kind == kTmsString) {
    Str t;
    v->ToStr(t);
    return WFJson::NewStr(t);
  }
  // Only numbers and strings of a list are written; other items are passed over and later ones
  // move up, so (1, point, "a") gives [1, "a"].
  if (std::strcmp(v->TypeName(), "List") == 0) {
    WFJson* items = WFJson::NewArray();
    for (int i = 0; i < v->ElementCount(); ++i) {
      TmsRef* item = v->ElementAt(i);
      const int k = item ? item->Kind() : kTmsNone;
      if (k == kTmsNumber) {
        items->Add(nullptr, WFJson::NewDbl(item->ToDouble()));
      } else if (k == kTmsString) {
        Str t;
        item->ToStr(t);
        items->Add(nullptr, WFJson::NewStr(t));
      }
    }
    return TypedEntry("List", items);
  }
  // The component count that GetComponents returns sets the array length; twelve places hold the
  // largest of the three, a transform.
  const char* type = kind == kTmsPoint ? "Point" : kind == kTmsVector ? "Vector" : kind == kTmsTransform ? "Transform" : nullptr;
  if (type) {
    double nums[12] = {};
    const int n = v->GetComponents(nums);
    WFJson* items = WFJson::NewArray();
    for (int i = 0; i < n; ++i) items->Add(nullptr, WFJson::NewDbl(nums[i]));
    return TypedEntry(type, items);
  }
  *ok = false;
  return nullptr;
}

// Builds the tree for m and, by recursion, its children; the caller deletes it. "values" and
// "children" are left out when empty, which Read takes as nothing to add.
WFJson* Write(MockPresetThing* m, int at) {
  WFJson* obj = WFJson::NewAssoc();
  obj->Add("name", WFJson::NewStr(m->name));
  MockValueListThing* vals = m->Values();
  if (vals->ElementCount() > 0) {
    WFJson* values = WFJson::NewAssoc();
    for (int i = 0; i < vals->ElementCount(); ++i) {
      bool ok;
      WFJson* e = Entry(vals->ElementAt(i), &ok);
      if (!ok) {
        // The error ends this preset's values only: those before the unsupported one are kept, and
        // the children are still written.
        Tamsel::ExecError(m->interp, "unsupported type for MockPreset.ToJSON()", at);
        break;
      }
      values->Add(vals->names[i], e);
    }
    obj->Add("values", values);
  }
  MockPresetListThing* kids = m->Children();
  if (kids->ElementCount() > 0) {
    WFJson* children = WFJson::NewArray();
    for (int i = 0; i < kids->ElementCount(); ++i) children->Add(nullptr, Write(kids->Child(i), at));
    obj->Add("children", children);
  }
  return obj;
}

// The first `count` numbers of an array node into `out`; false when the node
// is no array or holds fewer numbers in its first places.
bool Numbers(const WFJson* a, int count, double* out) {
  // A longer array passes and its tail is ignored: [1, 2, 3] read with count 2 gives 1 and 2.
  if (!a || a->ty != WFJ_array || a->Count() < count) return false;
  for (int i = 0; i < count; ++i) {
    // On this exit out may be partly filled, so it may be used only after true.
    if (a->At(i)->ty != WFJ_dbl) return false;
    out[i] = a->At(i)->dval;
  }
  return true;
}

// The script value of one entry; null (and *add false) when nothing is to be
// added.
TmsRef* ReadEntry(Tamsel* interp, int line, const WFJson* e, Str* messages, bool* add) {
  *add = false;
  // Bare numbers and strings are values as they stand, and only an object goes on to the "value"
  // and "type" form below.
  switch (e->ty) {
    case WFJ_null: return nullptr;
    case WFJ_dbl: *add = true; return NewDoubleThing(interp, line, e->dval);
    case WFJ_str: *add = true; return NewStringThing(interp, e->text, line);
    case WFJ_assoc: break;
    default: messages->Append("Expected type/value list as a value"); return nullptr;
  }
  const WFJson* value = e->Find("value");
  if (!value) return nullptr;
  Str type;
  if (!e->GetString("type", &type)) {
    messages->Append("Expected type/value list as a value");
    return nullptr;
  }
  // "Null", "Double" and "String" are also accepted in the typed form, although Entry writes these
  // three bare.
  if (type == "Null") return nullptr;
  if (type == "Double") {
    if (value->ty != WFJ_dbl) return nullptr;
    *add = true;
    return NewDoubleThing(interp, line, value->dval);
  }
  if (type == "String") {
    if (value->ty != WFJ_str) return nullptr;
    *add = true;
    return NewStringThing(interp, value->text, line);
  }
  if (type == "List") {
    if (value->ty != WFJ_array) return nullptr;
    ListThing* list = NewListThing(interp, line);
    // An item of another kind costs only itself: it is reported and the rest of the list is still
    // read.
    for (int i = 0; i < value->Count(); ++i) {
      const WFJson* item = value->At(i);
      if (item->ty == WFJ_dbl)
        list->AddKeyed(nullptr, NewDoubleThing(interp, line, item->dval));
      else if (item->ty == WFJ_str)
        list->AddKeyed(nullptr, NewStringThing(interp, item->text, line));
      else
        messages->Append("Non-number in number array.\n");
    }
    *add = true;
    return list;
  }
  double nums[12];
  if (type == "Point" || type == "Vector" || type == "Transform") {
    const int n = type == "Point" ? 2 : type == "Vector" ? 3 : 12;
    // A malformed array is passed over like an entry of unknown type.
    if (!Numbers(value, n, nums)) {
      messages->Append("Expected type/value list as a value");
      return nullptr;
    }
    *add = true;
    if (n == 2) return NewPointThing(interp, nums, line);
    if (n == 3) return NewVectorThing(interp, nums, line);
    return NewTransformThing(interp, nums, line);
  }
  messages->Append("Unexpected type in JSON to MockPreset");
  return nullptr;
}

// Reads on top of what m already holds: the name is replaced, while values and children are added
// after the existing ones. The name is looked up first, so an object without one leaves m
// unchanged.
void Read(MockPresetThing* m, const WFJson* obj, Str* messages) {
  Str name;
  if (!obj->GetString("name", &name)) {
    messages->Append("Not a mock preset file (no name).");
    return;
  }
  m->name = name;
  const WFJson* values = obj->Find("values");
  if (values && values->ty == WFJ_assoc) {
    for (int i = 0; i < values->Count(); ++i) {
      bool add;
      TmsRef* v = ReadEntry(m->interp, m->line, values->At(i), messages, &add);
      // AddValue does not look for the name, so reading a value "a" into a preset that has one
      // leaves two, and searches by name find the older.
      if (add) m->AddValue(values->KeyAt(i), v);
    }
  }
  const WFJson* children = obj->Find("children");
  if (children && children->ty == WFJ_array) {
    for (int i = 0; i < children->Count(); ++i) {
      auto* kid = new MockPresetThing(m->interp, m->line, "");
      // The child is attached before it is read, so an entry that is no object, or has no name,
      // still leaves a child with an empty name and keeps the places of its siblings.
      m->Children()->InsertElement(m->Children()->ElementCount(), kid);
      if (children->At(i)->ty == WFJ_assoc) Read(kid, children->At(i), messages);
    }
  }
}

}  // namespace

// Write raises script errors at line `at`; the tree lives only for this call.
void MockPresetThing::ToJSON(Str* out, int at) {
  WFJson* tree = Write(this, at);
  Str error;
  WFJSONToStr(tree, out, &error);
  delete tree;
}

// Problems are appended to messages instead of being raised as script errors. Text that does not
// parse, or whose top level is no object, leaves the preset unchanged.
void MockPresetThing::FromJSON(const char* text, Str* messages) {
  Str error;
  WFJson* tree = WFJSONread(text ? text : "", &error);
  if (!tree) {
    messages->Append(error);
    return;
  }
  if (tree->ty == WFJ_assoc)
    Read(this, tree, messages);
  else
    messages->Append("Not a mock preset file (no name).");
  delete tree;
}
