// A script's handle on a node of an XML tree: its tag, value, doctype,
// attributes and children, read and changed in place. Nodes are shared, not
// copied, between script objects and parents (only Clone copies), but a
// node is never put under itself or one of its own descendants: writing,
// copying and releasing such a tree would never end.
#pragma once

#include "script/tmsref.h"

class XmlNode;

class QilXMLNodeThing : public TmsRef {
public:
  // Takes a reference on the node.
  QilXMLNodeThing(Tamsel* interp, int line, XmlNode* node);
  ~QilXMLNodeThing() override;
  // A second object sharing the node.
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "QilXMLNode"; }
  void Describe(char* buf) override;
  double Compare(TmsRef* other) override;
  // "tag", "value", "doctype", then attribute names, then child tags.
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  XmlNode* node;
};

// True when `inner` is `outer` or lies anywhere below it.
bool XmlNodeWithin(const XmlNode* inner, const XmlNode* outer);
