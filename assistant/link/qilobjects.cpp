// The main program's elements and typed values as the rule language sees
// them: object atoms "%s %21lld" of a type name and unique id, and the
// tags and fields of the listener's typed values.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/transforms.h"
#include "assistant/procs/vectors.h"
#include "core/base/localefree.h"
#include "script/listeneranswer.h"

namespace {

std::string Plain(RCLWorld* w, RCLAtom* atom) {
  RString name;
  if (atom) w->PlainName(atom, name);
  return name.Text() ? name.Text() : "";
}

// "the tamsel string for T" and what follows.
void TamselBody(RCLWorld* w, RCLAtom* type, RAtomList& out) {
  out.Add(Stock(kStockThe));
  out.Add(w->NewWord("tamsel"));
  out.Add(w->NewWord("string"));
  out.Add(w->NewWord("for"));
  out.Add(type);
}

const char* TamselValue(RCLWorld* w, const RAtomList& body) {
  const RCLRule* r = NewestFact(w, w->NewNonTerm("string"), body, nullptr);
  const RCLAtom* value = r ? AuxAtom(r) : nullptr;
  return value ? value->Text() : nullptr;
}

// The numbers a value of this kind sends, in order; false for other kinds.
bool FieldsOf(RCLWorld* w, RCLAtom* value, const std::string& kind, std::vector<double>& out, const char** tag) {
  if (value->Kind() == Stock(kStockNumber) || kind == "color" || kind == "frame") {
    out = {value->number};
    *tag = "DBL";
  } else if (kind == "point") {
    const Point p = AtomPoint(value);
    out = {p.x, p.y};
    *tag = "PNT";
  } else if (kind == "vector") {
    const Vector v = AtomVector(value);
    out = {v.x, v.y, v.z};
    *tag = "VEC";
  } else if (kind == "transform") {
    const Transform t = AtomTransform(value);
    out.assign(t.m, t.m + 12);
    *tag = "XFM";
  } else {
    return false;
  }
  return true;
}

bool IsTextKind(RCLAtom* kind) {
  return kind == Stock(kStockString) || kind == Stock(kStockFile) || kind == Stock(kStockFolder);
}

}  // namespace

const char* QilFace::TmsObjString(RCLAtom* typeOrKind) {
  if (!typeOrKind) return nullptr;
  RAtomList body;
  TamselBody(world, world->IntoNonTerm(typeOrKind), body);
  return TamselValue(world, body);
}

const char* QilFace::TmsAttrString(RCLAtom* type, RCLAtom* metaName) {
  const RCLRule* meta = metaName ? world->rules->FindRule(metaName) : nullptr;
  if (!meta || !type) return nullptr;
  RAtomList body;
  TamselBody(world, type, body);
  body.Add(Stock(kStockApostrophe));
  body.Add(Stock(kStockS));
  for (int k = 0; k < meta->body.Count(); ++k) body.Add(meta->body[k]);
  return TamselValue(world, body);
}

bool QilFace::PushTmsObject(RCLAtom* object) {
  if (object == Stock(kStockNothing)) {
    SendS("NULL");
    return true;
  }
  const char* found = object ? TmsObjString(object->Kind()) : nullptr;
  if (!found) return false;
  const std::string tag = found;
  if (tag == "SCENE" || tag == "GLOBAL") {
    SendS(tag.c_str());
    return true;
  }
  EmitI64(object->integer);
  SendS(tag.c_str());
  SendIdent("FINDTMSBYUID2");
  return true;
}

TypedItem QilFace::NextTyped() {
  TypedItem item;
  NextS(item.tag);
  const std::string& tag = item.tag;
  int components = 0;
  if (tag == "DBL") {
    item.number = NextD();
  } else if (tag == "STR") {
    NextS(item.text);
  } else if (tag == "PNT") {
    components = 2;
  } else if (tag == "VEC") {
    components = 3;
  } else if (tag == "XFM") {
    components = 12;
  } else if (!tag.empty() && tag != "BADTYPE") {
    item.index = NextI();  // an element's row, or NULL's -1
  }
  for (int k = 0; k < components; ++k) Skip();
  return item;
}

namespace {

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Every request of a chunk goes out before the first is read, so a chunk
// is one exchange; a thousand rows keep a line within the listener's
// limits.
void QilFace::RowAttributes(const char* attribute, const std::vector<int>& rows, const char* tag,
                            std::vector<TypedItem>& out) {
  constexpr size_t kRowsPerLine = 1000;
  out.clear();
  for (size_t start = 0; start < rows.size(); start += kRowsPerLine) {
    const size_t end = std::min(rows.size(), start + kRowsPerLine);
    for (size_t k = start; k < end; ++k) {
      SendS(attribute);
      EmitI(rows[k]);
      SendS(tag);
      SendIdent("GETTMSATTRvar");
    }
    for (size_t k = start; k < end; ++k) out.push_back(NextTyped());
  }
}

void QilFace::IndexToAtoms(const std::vector<int>& rows, const char* typeName, std::vector<RCLAtom*>& out) {
  const char* found = TmsObjString(world->NewNonTerm(typeName));
  const std::string tag = found ? found : "";
  out.clear();
  Lock();
  std::vector<TypedItem> ids, kinds;
  RowAttributes("uniqueID", rows, tag.c_str(), ids);
  if (tag == "OBJ") RowAttributes("isCamera", rows, "OBJ", kinds);
  else if (tag == "MESH") RowAttributes("kind", rows, "MESH", kinds);
  for (size_t k = 0; k < rows.size(); ++k) {
    const int64_t id = ListenerReadDecimal(ids[k].text);
    std::string type = typeName;
    if (tag == "OBJ") {
      type = std::lround(kinds[k].number) != 0 ? "camera" : "object";
    } else if (tag == "MESH" && kinds[k].tag == "STR") {
      const std::string kind = Lowered(kinds[k].text);
      type = !kind.empty() && TmsObjString(world->NewNonTerm(kind.c_str())) ? kind : "mesh";
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s %21lld", type.c_str(), static_cast<long long>(id));
    RCLAtom* atom = world->NewAtom(text, world->NewNameSpace(type.c_str()));
    GiveAtomValues(atom, nullptr, &id);
    out.push_back(atom);
  }
}

RCLAtom* QilFace::IndexToAtom(int index, const char* typeName) {
  std::vector<RCLAtom*> atoms;
  IndexToAtoms({index}, typeName, atoms);
  return atoms[0];
}

int QilFace::GetIndex(RCLAtom* object, const char* tag) {
  EmitI64(object->integer);
  SendS(tag);
  SendIdent("FINDTMSBYUID2");
  SendIdent("POP1");
  SendIdent("RETRIEVE1");
  return NextI();
}

bool QilFace::GetQuillName(RCLAtom* object, std::string& out) {
  SendS("nm");
  if (!PushTmsObject(object)) return false;
  SendIdent("GETTMSATTRvar");
  std::string tag;
  NextS(tag);
  if (tag != "STR") return false;
  NextS(out);
  return true;
}

const char* TmsValueProblem(QilFace* face, RCLAtom* value, RCLAtom* declaredKind) {
  if (!value) return "value isn't the required type";
  RCLWorld* w = face->world;
  std::vector<double> fields;
  const char* tag = nullptr;
  if (IsTextKind(value->Kind()) || value->Kind() == Stock(kStockLongInt)) return nullptr;
  if (FieldsOf(w, value, Plain(w, value->Kind()), fields, &tag)) {
    for (double x : fields)
      if (!std::isfinite(x)) return "value isn't a finite number";
    return nullptr;
  }
  RCLAtom* kind = declaredKind ? declaredKind : value->Kind();
  const int named = kind ? w->IsNamedMetaValue(w->IntoNonTerm(kind)) : 0;
  if (named == 1 && !std::isfinite(value->number)) return "value isn't a finite number";
  if (named == 0 && value != Stock(kStockNothing) && !face->TmsObjString(value->Kind()))
    return "No tamsel string for this object type";
  return nullptr;
}

bool PushTmsValue(QilFace* face, RCLAtom* value, RCLAtom* declaredKind) {
  RCLWorld* w = face->world;
  std::vector<double> fields;
  const char* tag = nullptr;
  if (IsTextKind(value->Kind())) {
    face->SendS(value->Text());
    face->SendS("STR");
    return true;
  }
  if (value->Kind() == Stock(kStockLongInt)) {
    face->EmitI64(value->integer);
    face->SendS("STR");
    return true;
  }
  if (FieldsOf(w, value, Plain(w, value->Kind()), fields, &tag)) {
    for (double x : fields) face->EmitD(x);
    face->SendS(tag);
    return true;
  }
  RCLAtom* kind = declaredKind ? declaredKind : value->Kind();
  const int named = kind ? w->IsNamedMetaValue(w->IntoNonTerm(kind)) : 0;
  if (named == 0) return face->PushTmsObject(value);
  if (named == 2) {
    face->SendS(value->Text());
    face->SendS("STR");
  } else {
    face->EmitD(value->number);
    face->SendS("DBL");
  }
  return true;
}

RCLXTree* QilFace::QilRetrieve(RCLAtom* type) {
  std::string tag;
  NextS(tag);
  const std::string name = Plain(world, type);
  auto leaf = [](RCLAtom* a) { return new RCLXTree(kXTerminal, a); };
  auto numbered = [&](double x, const char* kindName) {
    char text[40];
    CFormat(text, sizeof text, "%22.16le", x);
    RCLAtom* a = world->NewAtom(text, world->NewNameSpace(kindName));
    GiveAtomValues(a, &x, nullptr);
    return leaf(a);
  };
  if (name == "number") return leaf(world->NewNumber(NextD()));
  if (name == "string") {
    std::string s;
    NextS(s);
    return leaf(world->NewString(s.c_str()));
  }
  if (name == "longint") {
    const int64_t v = NextI64();
    RCLAtom* a = world->NewAtom(std::to_string(v).c_str(), Stock(kStockLongInt));
    GiveAtomValues(a, nullptr, &v);
    return leaf(a);
  }
  if (name == "color") return leaf(world->NewColor(static_cast<int>(std::lround(NextD()))));
  if (name == "point") {
    const double x = NextD(), y = NextD();
    char text[80];
    CFormat(text, sizeof text, "[%22.16le,%22.16le]", x, y);
    return leaf(world->NewAtom(text, world->NewNameSpace("point")));
  }
  if (name == "vector") {
    Vector v{0, 0, 0};
    if (tag != "NULL") v = {NextD(), NextD(), NextD()};
    return leaf(world->NewVector(v));
  }
  if (name == "transform") {
    Transform t{};
    for (double& x : t.m) x = NextD();
    return leaf(world->NewTransform(t));
  }
  if (name == "frame") return numbered(NextD(), "frame");
  const char* typeTag = TmsObjString(type);
  if (!typeTag) {
    RCLAtom* kind = world->IntoNameSpace(type);
    RCLAtom* a;
    if (PeekType() == REPLY_STRING) {
      std::string s;
      NextS(s);
      a = world->NewAtom(s.c_str(), kind);
    } else {
      const double x = NextD();
      char text[40];
      CFormat(text, sizeof text, "%22.16le", x);
      a = world->NewAtom(text, kind);
      GiveAtomValues(a, &x, nullptr);
    }
    return leaf(a);
  }
  if (tag == "NULL") return leaf(Stock(kStockNothing));
  if (tag == "DBL") {
    if (NextD() == 0.0) return leaf(Stock(kStockNothing));
    return new RCLXTree("Unexpected type from Quillmere");
  }
  if (tag == typeTag) {
    const int index = NextI();
    return leaf(IndexToAtom(index, name.c_str()));
  }
  return new RCLXTree("Unexpected type from Quillmere");
}
