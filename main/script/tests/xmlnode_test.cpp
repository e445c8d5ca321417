/*
 * Feeds small XML texts through a file into XmlNode and checks the tree, the success flag and what
 * the writer makes of the tree. Nodes are reference counted: a new node starts with one reference,
 * a parent holds one on its child, and AddChild returns the child with a further one for the
 * caller. Heap nodes from Read must therefore be released, also after a failed read. The last
 * tests feed generated streams to ParseContent to check the limits on depth and size.
 */
#include "script/text/xmlnode.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/testutil.h"

namespace {

// Reads `text` as a file; *ok receives ReadFile's result.
XmlNode* Read(const std::string& text, int* ok, const XmlReadLimits& limits = XmlReadLimits()) {
  std::string path = TestFolder() + "/in.xml";
  WriteTextFile(path, text);
  // The node is returned whether or not the reading succeeds, with its one reference passing to
  // the caller.
  XmlNode* node = new XmlNode;
  *ok = node->ReadFile(path.c_str(), limits);
  return node;
}

std::string Write(const XmlNode& node) {
  // A different name from the one Read uses, so a test can still compare with its input file.
  std::string path = TestFolder() + "/out.xml";
  EXPECT_EQ(node.WriteFile(path.c_str()), 1);
  return ReadTextFile(path);
}

std::string Attr(const XmlNode& node, const char* name) {
  // GetAttribute leaves its argument alone when the name is missing, so "(none)" tells an absent
  // attribute from an empty one.
  Str v("(none)");
  node.GetAttribute(name, v);
  return v.Text();
}

TEST(XmlNode, RootWithoutDeclarationIsTheElementItself) {
  int ok = 0;
  XmlNode* n = Read("<a x=\"1\"><b/></a>", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_STREQ(n->tag, "a");
  EXPECT_EQ(Attr(*n, "x"), "1");
  ASSERT_EQ(n->ChildCount(), 1);
  EXPECT_STREQ(n->Child(0)->tag, "b");
  n->Release();
}

// With a declaration the node read into becomes a document node with tag "xml". The declaration's
// fields are its attributes, and the root element is its child.
TEST(XmlNode, DeclarationGivesDocumentNode) {
  int ok = 0;
  XmlNode* n = Read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\"><b/></a>\n", &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_STREQ(n->tag, "xml");
  EXPECT_EQ(Attr(*n, "version"), "1.0");
  EXPECT_EQ(Attr(*n, "encoding"), "UTF-8");
  ASSERT_EQ(n->ChildCount(), 1);
  EXPECT_STREQ(n->Child(0)->tag, "a");
  n->Release();
}

TEST(XmlNode, ReferencesDecode) {
  // An unknown name or bad digits give "?", code 0 gives nothing, and an ampersand that starts no
  // complete reference stays as text. A number past one byte wraps: 321 - 256 = 65, which is "A".
  // CRLF and a lone CR both become LF.
  struct Case {
    const char* in;
    const char* text;
  } cases[] = {
      {"&amp;", "&"},      {"&lt;&gt;", "<>"},   {"&quot;&apos;", "\"'"}, {"&nbsp;", "?"},
      {"&#65;", "A"},      {"&#x41;&#X41;", "AA"}, {"& b", "& b"},        {"&;", "?"},
      {"&#0;x", "x"},      {"&#;", "?"},          {"&#x;", "?"},          {"&#12a;", "?"},
      {"&#321;", "A"},     {"a\r\nb\rc", "a\nb\nc"}, {"&am-", "&am-"},
  };
  for (const Case& c : cases) {
    int ok = 0;
    XmlNode* n = Read(std::string("<a>") + c.in + "</a>", &ok);
    EXPECT_EQ(ok, 1) << c.in;
    EXPECT_STREQ(n->text, c.text) << c.in;
    n->Release();
  }
}

TEST(XmlNode, MalformedInputFails) {
  const char* cases[] = {
      "<a x='1'/>",        // single quotes
      "<a x/>",            // no value
      "<a x=1/>",          // no quote
      "<a></b>",           // closing tag differs
      "<a x=\"1/>",        // value runs to the end
      "<a><!-- open",      // declaration runs to the end
      "<?xml version=\"1.0\"",
      "<?xml version=\"1.0\"?x",
      "<a><",              // "<" at the end
      "</a>",              // closing tag at the top
  };
  for (const char* c : cases) {
    int ok = 1;
    XmlNode* n = Read(c, &ok);
    EXPECT_EQ(ok, 0) << c;
    n->Release();
  }
}

TEST(XmlNode, LenientForms) {
  int ok = 0;
  XmlNode* n = Read("<a x = \"1\" / ><b>t</ b ></a>", &ok);
  EXPECT_EQ(ok, 0) << "'/' then blanks then '>' is one empty element";
  n->Release();
  // The same forms inside a root. In the first text <a> was already complete, so its final </a>
  // had nothing to close.
  n = Read("<r><a x = \"1\" /><b>t</ b ></r>", &ok);
  EXPECT_EQ(ok, 1);
  ASSERT_EQ(n->ChildCount(), 2);
  EXPECT_EQ(Attr(*n->Child(0), "x"), "1");
  EXPECT_STREQ(n->Child(1)->text, "t");
  n->Release();
  // A truncated file with open elements reads, without their text.
  n = Read("<r><a k=\"v\">half", &ok);
  EXPECT_EQ(ok, 1);
  ASSERT_EQ(n->ChildCount(), 1);
  EXPECT_STREQ(n->Child(0)->text, "");
  EXPECT_EQ(Attr(*n->Child(0), "k"), "v");
  n->Release();
}

// Read without keeping open elements, a document cut anywhere before its
// root's end tag fails; a whole one still reads.
TEST(XmlNode, AnElementLeftOpenFailsWhenTheLimitsSaySo) {
  XmlReadLimits closedOnly;
  closedOnly.keepOpenAtEnd = false;
  const struct {
    const char* text;
    int ok;
  } kCases[] = {
      {"<r><a/><b>t</b></r>", 1},
      {"<?xml version=\"1.0\"?>\n<r><a/></r>\n", 1},
      {"<r><a/><b>t</b>", 0},                    // cut between elements
      {"<?xml version=\"1.0\"?>\n<r><a/>\n", 0},  // the same under a declaration
      {"<r><a k=\"v\">half", 0},
  };
  for (const auto& c : kCases) {
    int ok = -1;
    XmlNode* n = Read(c.text, &ok, closedOnly);
    EXPECT_EQ(ok, c.ok) << c.text;
    n->Release();
  }
}

TEST(XmlNode, CommentsDroppedDeclarationsKept) {
  int ok = 0;
  XmlNode* n = Read("<?xml version=\"1.0\"?><!DOCTYPE lang><!-- note --><r>a<!---->b</r>", &ok);
  EXPECT_EQ(ok, 1);
  // A declaration is kept without its "<!" and ">", and the writer puts them back. The empty
  // comment inside <r> vanishes and joins "a" and "b" into one text.
  EXPECT_STREQ(n->declarations, "DOCTYPE lang");
  EXPECT_STREQ(n->Child(0)->text, "ab");
  EXPECT_EQ(Write(*n), "<?xml version=\"1.0\"?>\n<!DOCTYPE lang>\n<r>ab</r>\n");
  n->Release();
  // A comment with ">" in it ends there.
  n = Read("<r><!-- a > b --></r>", &ok);
  EXPECT_EQ(ok, 1);
  // The first ">" ends the markup, and since "--" does not stand before it, the piece is kept as a
  // declaration. The rest, " b -->", becomes the element's text.
  EXPECT_STREQ(n->declarations, "-- a ");
  EXPECT_STREQ(n->text, " b -->");
  n->Release();
}

TEST(XmlNode, WriterForms) {
  int ok = 0;
  XmlNode* n = Read("<r>\n  <a>x</a>\n  <b/>\n  <c k=\"v\">\n    <d/>\n  </c>\n</r>\n", &ok);
  ASSERT_EQ(ok, 1);
  // The indentation between elements must not be kept as text, or writing the file back would add
  // to it.
  EXPECT_EQ(Write(*n), "<r>\n  <a>x</a>\n  <b/>\n  <c k=\"v\">\n    <d/>\n  </c>\n</r>\n");
  n->Release();

  XmlNode e;
  e.tag = "e";
  // Covers the writer's escapes: the five markup characters become named references and byte 1 a
  // numeric one, while the tab is written as it is.
  e.AddAttribute("v", "it's & \tA\x01<\">");
  e.text = "mixed";
  // The caller's reference is dropped at once; the parent's own keeps the child.
  e.AddChild("f", "")->Release();
  EXPECT_EQ(Write(e), "<e v=\"it&apos;s &amp; \tA&#1;&lt;&quot;&gt;\">\n  mixed\n  <f/>\n</e>\n");
}

TEST(XmlNode, DocumentWithTwoChildrenWritesOnlyTheDeclaration) {
  XmlNode doc;
  doc.tag = "xml";
  doc.AddAttribute("version", "1.0");
  doc.AddChild("a", "")->Release();
  doc.AddChild("b", "")->Release();
  // A document node needs exactly one child to be written as a root. With two, WriteFile still
  // returns 1, as Write checks, but the file ends after the declaration.
  EXPECT_EQ(Write(doc), "<?xml version=\"1.0\"?>\n");
}

TEST(XmlNode, RoundTripKeepsUtf8AndAttributes) {
  XmlNode doc;
  doc.tag = "xml";
  doc.AddAttribute("version", "1.0");
  doc.AddAttribute("encoding", "UTF-8");
  XmlNode* root = doc.AddChild("CTPLanguage", "");
  // The literal is split because "a" is a hex digit and would otherwise be read as part of \xa7.
  root->AddAttribute("language", "Fran\xc3\xa7" "ais");
  root->AddAttributeInt("codePageNo", -3);
  root->AddAttributeDouble("scale", 0.5);
  root->Release();
  std::string path = TestFolder() + "/rt.xml";
  ASSERT_EQ(doc.WriteFile(path.c_str()), 1);
  XmlNode back;
  ASSERT_EQ(back.ReadFile(path.c_str()), 1);
  ASSERT_EQ(back.ChildCount(), 1);
  EXPECT_EQ(Attr(*back.Child(0), "language"), "Fran\xc3\xa7" "ais");
  EXPECT_EQ(Attr(*back.Child(0), "codePageNo"), "-3");
  EXPECT_EQ(Attr(*back.Child(0), "scale"), "0.5");
}

TEST(XmlNode, AttributeAndChildOperations) {
  XmlNode n;
  n.AddAttribute("a", "1");
  n.AddAttribute("b", "2");
  // Inserting gives a=1, a=3, b=2. A lookup finds the first "a", so the value 3 shows up only
  // after attribute 0 is removed.
  n.InsertAttribute(1, "a", "3");
  EXPECT_EQ(n.FindAttribute("a"), 0);
  EXPECT_EQ(n.FindAttribute("z"), -1);
  n.RemoveAttribute(0);
  EXPECT_EQ(Attr(n, "a"), "3");
  Str keep("keep");
  EXPECT_EQ(n.GetAttribute("z", keep), 0);
  EXPECT_STREQ(keep, "keep");

  XmlNode* c = n.AddChild("c", "t");
  // One reference is held by n and one by this caller.
  EXPECT_EQ(c->refCount, 2);
  XmlNode* g = c->AddChild("g", "");
  g->AddAttribute("id", "x");
  g->Release();
  c->Release();
  XmlNode* other = new XmlNode;
  other->tag = "o";
  other->AddAttribute("id", "y");
  n.AppendChild(other);
  other->Release();
  EXPECT_EQ(n.FindChild("o"), 1);
  // FindChild looks at direct children only, and g is a grandchild. FindByAttribute below does
  // search deeper and finds it.
  EXPECT_EQ(n.FindChild("g"), -1);
  EXPECT_EQ(n.FindByAttribute("id", "x"), n.Child(0)->Child(0));
  EXPECT_EQ(n.FindByAttribute("id", "q"), nullptr);

  XmlNode copy;
  copy.CopyFrom(n);
  ASSERT_EQ(copy.ChildCount(), 2);
  EXPECT_NE(copy.Child(0), n.Child(0));
  // The copy has child nodes of its own, each held by the copy alone.
  EXPECT_EQ(copy.Child(0)->refCount, 1);
  Str tag, text;
  copy.GetChildTagText(0, tag, text);
  EXPECT_STREQ(tag, "c");
  EXPECT_STREQ(text, "t");

  XmlNode* s = new XmlNode;
  s->tag = "s";
  copy.SetChild(1, s);
  // SetChild takes its own reference beside the creator's, and s replaces the child "o".
  EXPECT_EQ(s->refCount, 2);
  s->Release();
  copy.RemoveChild(0);
  ASSERT_EQ(copy.ChildCount(), 1);
  EXPECT_STREQ(copy.Child(0)->tag, "s");
}

TEST(XmlNode, MissingFileReadsAndWritesNothing) {
  XmlNode n;
  EXPECT_EQ(n.ReadFile((TestFolder() + "/absent.xml").c_str()), 0);
  EXPECT_EQ(n.WriteFile((TestFolder() + "/no/such/dir.xml").c_str()), 0);
}


// A stream of `head`, then `fill` bytes of 'x', then `tail`, made as it is
// read: small on disk, as large as an attacker likes in memory.
struct Generated {
  std::string head, tail;
  // served is both the count of bytes handed out and the position of the next one, so a test can
  // see how far the reader went.
  long long fill = 0, served = 0;
};
// Read callback for fopencookie: it picks each byte by its position in head, fill or tail. Once
// served reaches the total it returns 0, which stdio takes as end of file.
ssize_t ReadGenerated(void* cookie, char* buf, size_t size) {
  Generated* g = static_cast<Generated*>(cookie);
  size_t n = 0;
  const long long total = static_cast<long long>(g->head.size()) + g->fill + static_cast<long long>(g->tail.size());
  for (; n < size && g->served < total; ++n, ++g->served) {
    const long long at = g->served;
    const long long headEnd = static_cast<long long>(g->head.size());
    if (at < headEnd) buf[n] = g->head[static_cast<size_t>(at)];
    else if (at < headEnd + g->fill) buf[n] = 'x';
    else buf[n] = g->tail[static_cast<size_t>(at - headEnd - g->fill)];
  }
  return static_cast<ssize_t>(n);
}

// Nesting is one call per level: past the limit the reading fails instead
// of running off the stack (60,000 levels in 180 KB did).
TEST(XmlNode, NestingDeeperThanTheLimitFails) {
  const struct {
    int levels;
    int ok;
  } kCases[] = {{kXmlMaxDepth, 1}, {kXmlMaxDepth + 1, 0}, {60000, 0}};
  for (const auto& c : kCases) {
    std::string text;
    for (int i = 0; i < c.levels; ++i) text += "<a>";
    for (int i = 0; i < c.levels; ++i) text += "</a>";
    int ok = -1;
    XmlNode* n = Read(text, &ok);
    EXPECT_EQ(c.ok, ok) << c.levels;
    n->Release();
  }
}

// A huge attribute value or character data is refused after the reader's
// cap: it is neither read to its end nor held.
TEST(XmlNode, ADocumentPastTheSizeCapFailsWithoutReadingOn) {
  const struct {
    const char* head;
    const char* tail;
  } kCases[] = {{"<a v=\"", "\"/>"}, {"<a>", "</a>"}, {"<a><!", "></a>"}};
  for (const auto& c : kCases) {
    Generated g{c.head, c.tail, 4 * kXmlMaxBytes};
    // Only reading is provided. The stream keeps a pointer to g, so g must outlive it.
    FILE* f = fopencookie(&g, "r", cookie_io_functions_t{ReadGenerated, nullptr, nullptr, nullptr});
    ASSERT_NE(nullptr, f);
    XmlNode node;
    // ParseContent reports the other way round from ReadFile: 1 is failure and 0 is success.
    EXPECT_EQ(1, node.ParseContent(f)) << c.head;
    // The input is four times the cap, so a reader that went on to the end would be noticed. The
    // extra 65536 bytes leave room for the stream's read-ahead.
    EXPECT_LT(g.served, kXmlMaxBytes + 65536) << c.head;
    std::fclose(f);
  }
  // A document of exactly the cap still reads.
  Generated whole{"<a>", "</a>", kXmlMaxBytes - 7};
  FILE* f = fopencookie(&whole, "r", cookie_io_functions_t{ReadGenerated, nullptr, nullptr, nullptr});
  ASSERT_NE(nullptr, f);
  XmlNode node;
  // The tags "<a>" and "</a>" take 3 + 4 = 7 bytes, so with a fill of cap - 7 the document is
  // exactly as long as the cap.
  EXPECT_EQ(0, node.ParseContent(f));
  std::fclose(f);
  // ParseContent puts the root under the node it is called on; unlike ReadFile, it does not turn
  // that node into the root.
  ASSERT_EQ(1, node.ChildCount());
  EXPECT_EQ(kXmlMaxBytes - 7, node.Child(0)->text.Len());
}

}  // namespace
