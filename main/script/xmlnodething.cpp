/*
 * Lets scripts read and change XML nodes. Reading a member goes through GetAttr, assigning one
 * through SetAttr, and a method call through Call, which tries the attribute calls, then the child
 * calls, then the file and copy calls. Each script object holds a counted reference to its node,
 * so objects sharing a node see each other's changes. Scripts count attributes and children from 1
 * and the node counts from 0; XmlCall converts and checks the range. Before an existing node is
 * placed under another, XmlNodeWithin must have ruled out a cycle.
 */
#include "script/xmlnodething.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "script/builtins_pvt.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "script/text/xmlnode.h"

namespace {

const char kNoMember[] = "Call, but not a function, or no member functions";
const char kOutOfRange[] = "XML index out of range";
const char kOwnDescendant[] = "An XML node cannot be put under itself or its own descendant";

std::string Text(TmsRef* v) { return TmsArgText(v); }

bool SameText(const Str& s, const char* text) { return std::strcmp(s.Text(), text) == 0; }

// The match is exact; among duplicate names the first wins, and -1 means none.
int FirstAttribute(const XmlNode* node, const char* name) {
  for (int i = 0; i < node->attrNames.Count(); ++i)
    if (SameText(*node->attrNames[i], name)) return i;
  return -1;
}

// The cast relies on the type name, so no other class may answer with this one. A null argument,
// or a value that is not a node, gives null.
QilXMLNodeThing* NodeArgument(TmsRef* v) {
  TmsRef* e = v ? v->Evaluate() : nullptr;
  return e && !std::strcmp(e->TypeName(), "QilXMLNode") ? static_cast<QilXMLNodeThing*>(e) : nullptr;
}

}  // namespace

bool XmlNodeWithin(const XmlNode* inner, const XmlNode* outer) {
  // Shared subtrees are walked once each.
  std::unordered_set<const XmlNode*> seen;
  // An explicit stack keeps a very deep tree from exhausting the call stack.
  std::vector<const XmlNode*> stack{outer};
  while (!stack.empty()) {
    const XmlNode* n = stack.back();
    stack.pop_back();
    if (n == inner) return true;
    if (!seen.insert(n).second) continue;
    for (int i = 0; i < n->children.Count(); ++i) stack.push_back(n->children[i]);
  }
  return false;
}

// The object adds a reference of its own. Code that created the node still has to release its
// first one, as Call does for Clone.
QilXMLNodeThing::QilXMLNodeThing(Tamsel* interp, int line, XmlNode* n) : TmsRef(interp, line), node(n) {
  ++node->refCount;
}

QilXMLNodeThing::~QilXMLNodeThing() { node->Release(); }

TmsRef* QilXMLNodeThing::Clone() { return new QilXMLNodeThing(interp, line, node); }

// buf must have room for 256 bytes; the tag is cut at 200 characters.
void QilXMLNodeThing::Describe(char* buf) { std::snprintf(buf, 256, "QilXMLNode %.200s", node->tag.Text()); }

// Tests identity, not content or order: two nodes with equal content still compare as 1.
double QilXMLNodeThing::Compare(TmsRef* other) {
  QilXMLNodeThing* o = NodeArgument(other);
  return o && o->node == node ? 0 : 1;
}

TmsRef* QilXMLNodeThing::GetAttr(const char* name, int at) {
  if (!std::strcmp(name, "tag")) return NewStringThing(interp, node->tag.Text(), at);
  if (!std::strcmp(name, "value")) return NewStringThing(interp, node->text.Text(), at);
  if (!std::strcmp(name, "doctype")) return NewStringThing(interp, node->declarations.Text(), at);
  // The three fixed names win over attributes, and attributes over children. An attribute called
  // value is therefore reached only through calls such as FindAttrib and AttribValue.
  const int a = FirstAttribute(node, name);
  if (a >= 0) return NewStringThing(interp, node->attrValues[a]->Text(), at);
  const int c = node->FindChild(name);
  if (c >= 0) return new QilXMLNodeThing(interp, at, node->Child(c));
  return nullptr;
}

// Returns 1 when something was set. Attributes and children must already exist: an unknown name
// returns 0 without raising an error here, and so does a child that is given something other than
// a node.
int QilXMLNodeThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (!v) {
    Tamsel::ExecError(interp, "Setting XML attribute to null?", line);
    return 0;
  }
  Str* field = !std::strcmp(name, "tag")       ? &node->tag
               : !std::strcmp(name, "value")   ? &node->text
               : !std::strcmp(name, "doctype") ? &node->declarations
                                               : nullptr;
  const int a = field ? -1 : FirstAttribute(node, name);
  if (a >= 0) field = node->attrValues[a];
  if (field) {
    const std::string text = Text(v);
    field->Set(text.c_str());
    return 1;
  }
  QilXMLNodeThing* child = NodeArgument(v);
  const int c = child ? node->FindChild(name) : -1;
  if (c < 0) return 0;
  if (XmlNodeWithin(node, child->node)) {
    Tamsel::ExecError(interp, kOwnDescendant, line);
    return 0;
  }
  node->SetChild(c, child->node);  // takes the parent's reference
  return 1;
}

namespace {

// What a member call gets: its name, its arguments and where to report.
struct XmlCall {
  QilXMLNodeThing* self;
  const char* name;
  Tab<TmsRef*>& args;
  int line;

  // The count is part of the match, which tells AddChild with a node from AddChild with two texts.
  bool Is(const char* n, int count) const { return !std::strcmp(name, n) && TmsArgsThere(args, count); }
  std::string Arg(int i) const { return Text(args[i]->Evaluate()); }
  // Argument i as a 0-based index below `limit`; -1 after the error.
  int Index(int i, int limit) const {
    const int k = TmsToInt(args[i]->ToDouble());
    if (k >= 1 && k <= limit) return k - 1;
    Tamsel::ExecError(self->interp, kOutOfRange, line);
    return -1;
  }
  // Argument i as a node that may go under this one; null after the error.
  // The call placing it takes the parent's reference.
  XmlNode* Placeable(int i) const {
    QilXMLNodeThing* n = NodeArgument(args[i]);
    if (!n) {
      Tamsel::ExecError(self->interp, kNoMember, line);
      return nullptr;
    }
    if (XmlNodeWithin(self->node, n->node)) {
      Tamsel::ExecError(self->interp, kOwnDescendant, line);
      return nullptr;
    }
    return n->node;
  }
  TmsRef* Number(double v) const { return NewDoubleThing(self->interp, line, v); }
  TmsRef* String(const char* s) const { return NewStringThing(self->interp, s, line); }
};

// Returning c.self means that the call was not handled, and Call then tries the next group. Null
// is different: it ends the call, either finished without a result or after an error was raised.
TmsRef* AttributeCall(const XmlCall& c) {
  XmlNode* node = c.self->node;
  const int n = node->AttributeCount();
  int i;
  if (c.Is("NAttrib", 0)) return c.Number(n);
  if (c.Is("AttribName", 1)) return (i = c.Index(0, n)) < 0 ? nullptr : c.String(node->attrNames[i]->Text());
  if (c.Is("AttribValue", 1)) return (i = c.Index(0, n)) < 0 ? nullptr : c.String(node->attrValues[i]->Text());
  if (c.Is("SetAttribName", 2) || c.Is("SetAttribValue", 2)) {
    if ((i = c.Index(0, n)) < 0) return nullptr;
    const std::string text = c.Arg(1);
    (!std::strcmp(c.name, "SetAttribName") ? node->attrNames : node->attrValues)[i]->Set(text.c_str());
    return nullptr;
  }
  if (c.Is("AddAttrib", 2)) {
    node->AddAttribute(c.Arg(0).c_str(), c.Arg(1).c_str());
    return nullptr;
  }
  if (c.Is("InsertAttrib", 3)) {
    // The limit n + 1 allows the place after the last attribute: with two attributes, 3 is
    // accepted and becomes index 2.
    if ((i = c.Index(0, n + 1)) >= 0) node->InsertAttribute(i, c.Arg(1).c_str(), c.Arg(2).c_str());
    return nullptr;
  }
  if (c.Is("DeleteAttrib", 1)) {
    if ((i = c.Index(0, n)) >= 0) node->RemoveAttribute(i);
    return nullptr;
  }
  // Adding 1 gives scripts their 1-based index and turns -1, not found, into 0.
  if (c.Is("FindAttrib", 1)) return c.Number(FirstAttribute(node, c.Arg(0).c_str()) + 1);
  return c.self;  // not an attribute call
}

TmsRef* ChildCall(const XmlCall& c) {
  XmlNode* node = c.self->node;
  const int n = node->ChildCount();
  int i;
  XmlNode* given;
  if (c.Is("NChild", 0)) return c.Number(n);
  if (c.Is("Child", 1)) return (i = c.Index(0, n)) < 0 ? nullptr : new QilXMLNodeThing(c.self->interp, c.line, node->Child(i));
  // An argument that is not a number does not match here and ends as an unknown call.
  if (c.Is("ChildName", 1) && c.args[0]->Evaluate() && c.args[0]->Evaluate()->Kind() == kTmsNumber)
    return (i = c.Index(0, n)) < 0 ? nullptr : c.String(node->Child(i)->tag.Text());
  if (c.Is("SetChild", 2)) {
    // The index is checked first, so a bad one ends the call before the node is looked at, with a
    // single error.
    if ((i = c.Index(0, n)) >= 0 && (given = c.Placeable(1))) node->SetChild(i, given);
    return nullptr;
  }
  if (c.Is("AddChild", 1) || c.Is("InsertChild", 2)) {
    // InsertChild reads its index and appends, as AddChild does.
    if ((given = c.Placeable(c.args.Count() - 1))) node->AppendChild(given);
    return nullptr;
  }
  if (c.Is("AddChild", 2)) {
    XmlNode* child = node->AddChild(c.Arg(0).c_str(), c.Arg(1).c_str());
    TmsRef* r = new QilXMLNodeThing(c.self->interp, c.line, child);
    // The script object has taken its own reference by now, so the one that came with AddChild's
    // result is given back.
    child->Release();
    return r;
  }
  if (c.Is("DeleteChild", 1)) {
    if ((i = c.Index(0, n)) >= 0) node->RemoveChild(i);
    return nullptr;
  }
  if (c.Is("FindChild", 1)) return c.Number(node->FindChild(c.Arg(0).c_str()) + 1);
  return c.self;  // not a child call
}

}  // namespace

TmsRef* QilXMLNodeThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  const XmlCall c{this, name, args, at};
  TmsRef* r = AttributeCall(c);
  if (r == this) r = ChildCall(c);
  if (r != this) return r;
  if (c.Is("ReadFile", 1)) return c.Number(node->ReadFile(c.Arg(0).c_str()));
  if (c.Is("WriteFile", 1)) return c.Number(node->WriteFile(c.Arg(0).c_str()));
  if (c.Is("Clone", 0)) {
    XmlNode* copy = new XmlNode;
    copy->CopyFrom(*node);
    r = new QilXMLNodeThing(interp, at, copy);
    copy->Release();
    return r;
  }
  Tamsel::ExecError(interp, kNoMember, at);
  return nullptr;
}
