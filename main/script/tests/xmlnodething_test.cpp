/*
 * Runs scripts against an XML node held in the global x and checks the results from two sides: as
 * text through the script's globals, and in the C++ tree through XmlRun's root pointer. Script
 * objects share the nodes they wrap, so a change made through one object shows through the others,
 * and reference counts matter. Scripts count attributes and children from 1, with 0 for "not
 * found", while the C++ calls count from 0. Errors are collected as report boxes, which a
 * successful script must leave empty.
 */
#include "script/xmlnodething.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/builtins_pvt.h"
#include "script/tests/scriptrun.h"
#include "script/tests/valuebuild.h"
#include "script/text/xmlnode.h"

namespace {

// A run with the global `x` holding a new, empty node; `r` is what the
// script leaves in the global r, as text ("none" when it holds nothing).
struct XmlRun {
  explicit XmlRun(const std::string& script) {
    // x has to be defined before the script is parsed and run. root is a borrowed pointer, valid
    // as long as the object in x keeps the node.
    XmlNode* node = new XmlNode;
    run.interp.Define("x", new QilXMLNodeThing(&run.interp, 0, node));
    root = node;
    node->Release();  // the global's object keeps it
    parsed = run.Parse(script);
    // A script that fails to parse is not run, so the tests that might meet this check parsed
    // first.
    if (parsed) run.Run();
  }
  std::string Global(const char* name) {
    // Evaluate gives null for a global without a value, which is shown as "none" to keep it apart
    // from an empty text.
    TmsRef* v = run.interp.GetGlobal(name)->Evaluate();
    return v ? TmsArgText(v) : "none";
  }
  std::string Reports() {
    std::string all;
    for (const std::string& b : run.reports.boxes) all += b + "\n";
    return all;
  }
  ScriptRun run;
  XmlNode* root;
  bool parsed = false;
};

TEST(XmlNodeThingTest, AttributesAndChildren) {
  // Indexes are rounded: ChildName(1.4) names child 1. Of two attributes with one name, lookup by
  // name finds the first, while AttribValue(2) still reaches the second. A child deleted from x
  // stays usable through c, whose object holds its own reference.
  const struct {
    const char* script;
    std::vector<std::pair<const char*, const char*>> globals;
  } cases[] = {
      {"a = x.NAttrib() b = x.NChild() c = x.FindAttrib(\"a\") d = x.FindChild(\"a\") e = x.tag f = x.nothing",
       {{"a", "0"}, {"b", "0"}, {"c", "0"}, {"d", "0"}, {"e", ""}, {"f", "none"}}},
      {"x.AddAttrib(\"id\", 7) a = x.id x.SetAttribName(1, \"key\") b = x.FindAttrib(\"key\") c = x.FindAttrib(\"id\")",
       {{"a", "7"}, {"b", "1"}, {"c", "0"}}},
      {"x.AddAttrib(\"id\", 7) x.SetAttribValue(1, \"v\") a = x.AttribName(1) b = x.AttribValue(1)", {{"a", "id"}, {"b", "v"}}},
      {"x.AddAttrib(\"a\", 1) x.AddAttrib(\"a\", 2) a = x.a b = x.NAttrib() c = x.FindAttrib(\"a\") d = x.AttribValue(2)",
       {{"a", "1"}, {"b", "2"}, {"c", "1"}, {"d", "2"}}},
      {"x.AddAttrib(\"b\", 2) x.AddAttrib(\"c\", 3) x.InsertAttrib(1, \"a\", 1) a = x.AttribName(1) b = x.AttribName(2) "
       "c = x.AttribName(3) x.InsertAttrib(4, \"d\", 4) d = x.AttribName(4)",
       {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}}},
      {"x.AddAttrib(\"a\", 1) x.AddAttrib(\"b\", 2) x.DeleteAttrib(1) a = x.AttribName(1) b = x.NAttrib()", {{"a", "b"}, {"b", "1"}}},
      {"c = x.AddChild(\"k\", \"v\") c.value = \"w\" d = x.Child(1) a = d.value b = x.k.value e = x.ChildName(1.4)",
       {{"a", "w"}, {"b", "w"}, {"e", "k"}}},
      {"c = x.AddChild(\"k\", \"v\") x.DeleteChild(1) a = c.value b = x.NChild()", {{"a", "v"}, {"b", "0"}}},
      {"x.tag = 12 a = x.tag x.doctype = \"DOCTYPE r\" b = x.doctype", {{"a", "12"}, {"b", "DOCTYPE r"}}},
      // An attribute and a child of one name: the attribute wins.
      {"c = x.AddChild(\"k\", \"child\") x.AddAttrib(\"k\", \"attribute\") a = x.k", {{"a", "attribute"}}},
  };
  for (const auto& c : cases) {
    XmlRun x(c.script);
    ASSERT_TRUE(x.parsed) << c.script;
    EXPECT_EQ(x.Reports(), "") << c.script;
    for (const auto& [name, text] : c.globals) EXPECT_EQ(x.Global(name), text) << c.script << " global " << name;
  }
}

TEST(XmlNodeThingTest, NodesAreSharedAndClonesCopied) {
  // n is placed under both x and m, so setting d.value to "2" also changes x.n. The clone has its
  // own nodes, and its "3" stays there. x.o = n then replaces the third child with n itself, which
  // leaves three children and makes x.Child(3) read "2".
  XmlRun x(
      "n = x.AddChild(\"n\", \"1\") m = x.AddChild(\"m\", \"\") m.AddChild(n) d = m.Child(1) d.value = \"2\"\n"
      "c = x.Clone() c.n.value = \"3\"\n"
      "o = x.AddChild(\"o\", \"\") x.o = n\n"
      "d = x.Child(3) a = x.n.value b = c.n.value e = d.value f = x.NChild()");
  EXPECT_EQ(x.Reports(), "");
  EXPECT_EQ(x.Global("a"), "2");
  EXPECT_EQ(x.Global("b"), "3");
  EXPECT_EQ(x.Global("e"), "2");
  EXPECT_EQ(x.Global("f"), "3");
  // Compares node addresses: equal text alone would not tell a shared node from a copy.
  EXPECT_EQ(x.root->Child(2), x.root->Child(0));
  EXPECT_EQ(x.root->Child(1)->Child(0), x.root->Child(0));
}

// A node placed under another gains the one reference its new parent holds;
// with one more it would never be freed.
TEST(XmlNodeThingTest, APlacedNodeGainsOneReference) {
  // The four ways to place an existing node: append, insert, replace by index and replace by name.
  // The last two first need a child k to replace.
  const char* scripts[] = {
      "m.AddChild(n)",
      "m.InsertChild(1, n)",
      "k = m.AddChild(\"k\", \"\") m.SetChild(1, n)",
      "k = m.AddChild(\"k\", \"\") m.k = n",
  };
  for (const char* s : scripts) {
    XmlRun x(std::string("n = x.AddChild(\"n\", \"\") m = x.AddChild(\"m\", \"\") ") + s);
    EXPECT_EQ(x.Reports(), "") << s;
    ASSERT_EQ(x.root->ChildCount(), 2) << s;
    // Held by x, by m and by the global n's object.
    EXPECT_EQ(x.root->Child(0)->refCount, 3) << s;
    // Confirms that the node was really placed under m, so the count above is not met by some
    // other holder.
    EXPECT_EQ(x.root->Child(1)->Child(0), x.root->Child(0)) << s;
  }
}

// Each refusal reports and leaves the tree as it was: a node under its own
// descendant would make writing, cloning and releasing never end.
TEST(XmlNodeThingTest, RefusalsLeaveTheTree) {
  // The scripts start from the chain x, c, g, made below. Some cases first add h under g, because
  // replacing needs a child that exists.
  const struct {
    const char* script;
    const char* report;
  } cases[] = {
      {"x.AddChild(x)", "An XML node cannot be put under itself or its own descendant"},
      {"c.AddChild(x)", "An XML node cannot be put under itself or its own descendant"},
      {"g.InsertChild(1, x)", "An XML node cannot be put under itself or its own descendant"},
      {"h = g.AddChild(\"h\", \"\") g.SetChild(1, c)", "An XML node cannot be put under itself or its own descendant"},
      {"h = g.AddChild(\"h\", \"\") g.h = c", "An XML node cannot be put under itself or its own descendant"},
      {"r = x.Child(3)", "XML index out of range"},
      {"r = x.Child(0)", "XML index out of range"},
      {"x.DeleteChild(2.6)", "XML index out of range"},
      {"x.DeleteAttrib(1)", "XML index out of range"},
      {"x.InsertAttrib(2, \"a\", 1)", "XML index out of range"},
      {"x.SetAttribValue(1, \"v\")", "XML index out of range"},
      {"r = x.ChildName(\"1\")", "Call, but not a function, or no member functions"},
      {"x.AddChild(3)", "Call, but not a function, or no member functions"},
      {"x.Frobnicate()", "Call, but not a function, or no member functions"},
      {"x.c = null", "Setting XML attribute to null?"},
      // An assignment never adds an attribute or a child.
      {"x.id = 5", "Can't assign to this object"},
      {"x.h = g", "Can't assign to this object"},
  };
  for (const auto& c : cases) {
    const std::string script = std::string("c = x.AddChild(\"c\", \"\") g = c.AddChild(\"g\", \"\")\n") + c.script;
    XmlRun x(script);
    ASSERT_TRUE(x.parsed) << script;
    // Searches for the message as a part of the reports, which may hold other text around it.
    EXPECT_NE(x.Reports().find(c.report), std::string::npos) << script << ": " << x.Reports();
    ASSERT_EQ(x.root->ChildCount(), 1) << script;
    XmlNode* g = x.root->Child(0)->Child(0);
    EXPECT_EQ(x.root->Child(0)->ChildCount(), 1) << script;
    // One child is allowed here for the cases that add h themselves.
    EXPECT_LE(g->ChildCount(), 1) << script;
    // Asks whether the root lies at or below g, which would mean that a refused placement had
    // closed a cycle.
    EXPECT_FALSE(XmlNodeWithin(x.root, g)) << script;
    // A refused call must leave r unassigned; cases that do not use r pass here as well.
    EXPECT_EQ(x.Global("r"), "none") << script;
  }
}

TEST(XmlNodeThingTest, FilesReadAndWriteBack) {
  ScriptFolder files;
  const std::string declared = files.Write("declared.xml",
                                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<scene name=\"a &amp; b\"><cam id=\"1\"/><cam id=\"2\">x</cam></scene>\n");
  const std::string plain = files.Write("plain.xml", "<rig><bone/><bone/><bone/></rig>");
  const std::string out = files.dir + "/out.xml";
  // The file has a declaration, so x becomes the document node and the element is reached as
  // x.scene. In w the second write goes to a folder that does not exist, so the sum is 1 + 0.
  XmlRun x("ok = x.ReadFile(\"" + declared + "\") a = x.tag b = x.version c = x.NChild() d = x.scene.name e = x.scene.NChild()\n" +
           "w = x.WriteFile(\"" + out + "\") + x.WriteFile(\"" + files.dir + "/none/out.xml\")");
  EXPECT_EQ(x.Reports(), "");
  EXPECT_EQ(x.Global("ok"), "1");
  for (const auto& [name, text] : {std::pair{"a", "xml"}, {"b", "1.0"}, {"c", "1"}, {"d", "a & b"}, {"e", "2"}})
    EXPECT_EQ(x.Global(name), text) << name;
  EXPECT_EQ(x.Global("w"), "1");
  // Into an empty node the single root becomes the node; into one with a
  // child it is added after it. A missing file changes nothing.
  XmlRun y("e = x.ReadFile(\"" + plain + "\") + x.ReadFile(\"" + files.dir + "/missing.xml\") t = x.tag n = x.NChild()\n" +
           "z = x.AddChild(\"z\", \"\") k = z.AddChild(\"k\", \"\") f = z.ReadFile(\"" + plain + "\") u = z.tag m = z.NChild() v = z.ChildName(2)");
  EXPECT_EQ(y.Reports(), "");
  // 1 for plain.xml plus 0 for the missing file, after which t and n still describe the first one.
  EXPECT_EQ(y.Global("e"), "1");
  EXPECT_EQ(y.Global("t"), "rig");
  EXPECT_EQ(y.Global("n"), "3");
  EXPECT_EQ(y.Global("f"), "1");
  // z already had the child k, so it keeps its own tag and the file's root becomes its second
  // child.
  EXPECT_EQ(y.Global("u"), "z");
  EXPECT_EQ(y.Global("m"), "2");
  EXPECT_EQ(y.Global("v"), "rig");
  const std::string written = ScriptFolder::Read(out);
  // rfind with start 0 can match only at the beginning, so this is a prefix test: the declaration
  // must come first with both attributes.
  EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << written;
  // An outside parser judges the output. CommandOutput gives "failed" for any non-zero exit, so
  // the test also fails where xmllint is not installed.
  EXPECT_NE(CommandOutput("xmllint --noout '" + out + "' 2>&1 && echo well-formed"), "failed");
  XmlNode again;
  ASSERT_EQ(again.ReadFile(out.c_str()), 1);
  ASSERT_EQ(again.ChildCount(), 1);
  // The two cam elements under scene came through reading, writing and reading again.
  EXPECT_EQ(again.Child(0)->ChildCount(), 2);
}

}  // namespace
