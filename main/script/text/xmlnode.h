// XmlNode: the program's own small XML tree with its reader and writer. It
// carries window layouts, phase graphs, lens data, script lists, language
// files and the scripts' XML objects. The reader takes a practical subset:
// elements, attributes in double quotes, character data, the five named
// entities and numeric references, comments, "<!" declarations kept as text
// and the XML declaration. Bytes are not decoded: UTF-8 passes through.
// Files come from outside the program, so a reading takes at most
// kXmlMaxBytes of its stream and kXmlMaxDepth levels of elements; past
// either it fails (the node keeps what was read). An element still open at
// the end keeps what was read unless the limits say otherwise.
//
// Nodes are reference-counted: a new node holds one reference, a parent one
// per child. Callers read and change the fields directly; indices given to
// the operations must lie within the table concerned.
#pragma once

#include <cstdio>

#include "core/base/str.h"
#include "core/base/tab.h"

// The largest of the program's documents (layouts, language files, phase
// graphs) take a small part of these.
constexpr long kXmlMaxBytes = 16L << 20;
constexpr int kXmlMaxDepth = 256;

// The bounds of one reading. A document whose writer may go past the
// defaults reads with bounds of its own, held to what it writes.
struct XmlReadLimits {
  long maxBytes = kXmlMaxBytes;  // bytes of the stream taken at most
  int maxDepth = kXmlMaxDepth;   // levels of elements below the node
  // Whether an element the stream's end leaves open keeps what was read;
  // off, the reading fails instead, for documents whose shorter form would
  // pass for a whole one.
  bool keepOpenAtEnd = true;
};

class XmlNode {
public:
  XmlNode() = default;
  ~XmlNode();  // frees the attributes, releases the children
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // Drops a reference; the last one destroys and frees the node.
  void Release();
  // Deep copy: declarations, tag and text replaced, the source's attributes
  // and copies of its children appended.
  void CopyFrom(const XmlNode& source);

  void AddAttribute(const char* name, const char* value);
  void AddAttributeInt(const char* name, int value);        // "%d"
  void AddAttributeDouble(const char* name, double value);  // "%lg"
  void InsertAttribute(int index, const char* name, const char* value);  // index = count appends
  void RemoveAttribute(int index);
  int FindAttribute(const Str& name) const;  // first match, or -1
  // The first match's value into `value` and 1; 0 (value untouched) when none.
  int GetAttribute(const Str& name, Str& value) const;
  // Depth first, this node first: the first node whose first attribute
  // `name` has exactly `value`; null when none.
  XmlNode* FindByAttribute(const Str& name, const Str& value);
  int AttributeCount() const { return attrNames.Count(); }

  void AppendChild(XmlNode* child);  // takes a reference
  // A new child with that tag and text, returned with a second reference
  // for the caller to release.
  XmlNode* AddChild(const char* tag, const char* text);
  void SetChild(int index, XmlNode* child);  // takes a reference, releases the old child
  void RemoveChild(int index);
  int FindChild(const char* tag) const;  // first match, or -1
  void GetChildTagText(int index, Str& tag, Str& text) const;
  int ChildCount() const { return children.Count(); }
  XmlNode* Child(int index) const { return children[index]; }

  // Reads a file into this (new, empty) node: 1 on success, 0 when it cannot
  // be opened or is malformed (the node keeps what was read). A file with an
  // XML declaration reads as a document node "xml" holding the root element;
  // one without reads as the root element itself.
  int ReadFile(const char* path, const XmlReadLimits& limits = XmlReadLimits());
  // 1 on success, 0 when the file cannot be opened or a write failed.
  int WriteFile(const char* path) const;
  // The document as WriteFile writes it, to an open stream.
  void WriteStream(FILE* file) const;
  // The same on an open stream (the reader's and writer's inner steps).
  int ParseContent(FILE* file, const XmlReadLimits& limits = XmlReadLimits());  // 0 success, 1 failure
  int ParseAttribute(FILE* file);  // 0 success, 1 failure
  void WriteElement(FILE* file, int indent) const;
  void WriteAttribute(FILE* file, int index) const;
  // Reads a stream as ReadFile reads a file.
  int ReadStream(FILE* file, const XmlReadLimits& limits = XmlReadLimits());

  int refCount = 1;
  Str declarations;  // "<!...>" texts at this level, joined by "><!"
  Str tag;
  Str text;          // the character data directly inside, decoded
  Tab<Str*> attrNames;
  Tab<Str*> attrValues;
  Tab<XmlNode*> children;
};

// After "&": decodes one reference into `out` (emptied first). A character
// that cannot be part of a reference ends it unread, and "&" with what was
// collected is the output.
void XmlReadEntity(FILE* file, Str& out);
// Escapes a text for an attribute value or character data.
void XmlEscape(const Str& in, Str& out);
