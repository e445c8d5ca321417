/*
 * Checks the preset tree and its values: moving and deleting children, replacing values, escaping
 * paths, following links, copying, protection and reading values from text. Tests that need
 * sources or undo records build a FakeTree and fill its sources through InsertChild. Where undo is
 * checked, store.Forget() runs after the setup, so that UndoAll() takes back only the step under
 * test.
 */
#include "prefs/wfpreset.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/win32.h"
#include "prefs/tests/treestore_fake.h"

namespace {
// The preset comes from new; callers hand it to InsertChild and do not delete it themselves.
WFPreset* Named(const char* name, const char* type = "") {
  WFPreset* p = new WFPreset;
  p->SetName(name);
  p->SetType(type);
  return p;
}

std::string Names(const WFPreset* p) {
  std::string s;
  for (const WFPreset* k : p->children) s += k->name.Text();
  return s;
}

TEST(PresetTree, MoveChildTable) {
  // `to` is a gap counted before the child is taken out: moving 0 to 3 puts A in front of D,
  // giving BCAD, and 4 is the end of the list.
  const struct {
    int from, to;
    const char* result;
  } cases[] = {{0, 3, "BCAD"}, {3, 0, "DABC"}, {1, 4, "ACDB"}, {2, 2, "ABCD"}, {1, 0, "BACD"}};
  for (const auto& c : cases) {
    FakeTree tree;
    WFPreset* s = tree.AddSource("S");
    for (const char* n : {"A", "B", "C", "D"}) s->InsertChild(Named(n), -1);
    tree.store.Forget();
    s->MoveChild(c.from, c.to);
    EXPECT_EQ(Names(s), c.result) << c.from << "->" << c.to;
    tree.store.UndoAll();
    EXPECT_EQ(Names(s), "ABCD");
  }
}

TEST(PresetTree, PutValueReplacesFirstInPlaceAndUndoes) {
  FakeTree tree;
  WFPreset* s = tree.AddSource("S");
  s->AppendValue(WFValue::NewDbl("x", 1));
  s->AppendValue(WFValue::NewDbl("y", 2));
  s->AppendValue(WFValue::NewDbl("x", 3));
  tree.store.Forget();
  // Two values are named x. Only the first, at index 0, becomes 9; the one at index 2 keeps 3 and
  // the count stays 3.
  s->PutValue(WFValue::NewDbl("x", 9));
  ASSERT_EQ(s->ValueCount(), 3);
  EXPECT_EQ(s->Value(0)->dval, 9);
  EXPECT_EQ(s->Value(2)->dval, 3);
  tree.store.UndoAll();
  EXPECT_EQ(s->Value(0)->dval, 1);
  EXPECT_EQ(s->ValueCount(), 3);
}

TEST(PresetTree, DeleteChildOutsideDoesNothing) {
  FakeTree tree;
  WFPreset* s = tree.AddSource("S");
  s->InsertChild(Named("A"), -1);
  size_t before = tree.store.records.size();
  s->DeleteChild(-1);
  s->DeleteChild(1);
  EXPECT_EQ(s->ChildCount(), 1);
  EXPECT_EQ(tree.store.records.size(), before);
}

TEST(PresetTree, PathsEscapeAndParse) {
  WFPreset top;
  WFPreset* kid = Named("a/b\\c");
  top.SetName("T");
  top.InsertChild(kid, -1);
  Str full;
  kid->GetFullName(&full);
  EXPECT_STREQ(full.Text(), "/T/a\\/b\\\\c");
  WFPPath path;
  path.Parse(full);
  EXPECT_EQ(path.absolute, 1);
  ASSERT_EQ(path.Count(), 2);
  EXPECT_STREQ(path[1], "a/b\\c");
  // Doubled and trailing slashes add no empty parts, so this gives just x and y.
  path.Parse("x//y/");
  EXPECT_EQ(path.absolute, 0);
  ASSERT_EQ(path.Count(), 2);
  path.Parse("\\q");
  EXPECT_STREQ(path[0], "\\q");
  Str s;
  WFPreset::GetFullName(nullptr, &s);
  EXPECT_STREQ(s.Text(), "/");
}

TEST(PresetTree, LinksResolveByUidPathOrSingleName) {
  FakeTree tree;
  WFPreset* s = tree.AddSource("User");
  WFPreset* target = Named("Cam", "Camera");
  s->InsertChild(target, -1);
  WFPreset* link = WFPreset::NewLinkTo(target);
  s->InsertChild(link, -1);
  EXPECT_EQ(link->ResolveLink(), target);
  // The target is recreated at the same path: found by the path.
  s->DeleteChild(0);
  WFPreset* again = Named("Cam", "Camera");
  // Index 0 puts it ahead of the link, so the next DeleteChild(0) removes this preset and not the
  // link.
  s->InsertChild(again, 0);
  EXPECT_EQ(link->ResolveLink(), again);
  // Elsewhere, one of that type and name: found; two: ambiguous.
  s->DeleteChild(0);
  WFPreset* other = tree.AddSource("Other");
  other->InsertChild(Named("Cam", "Camera"), -1);
  EXPECT_NE(link->ResolveLink(), nullptr);
  other->InsertChild(Named("Cam", "Camera"), -1);
  EXPECT_EQ(link->ResolveLink(), nullptr);
}

TEST(PresetTree, CopyModesAndLinkCycles) {
  FakeTree tree;
  WFPreset* s = tree.AddSource("S");
  WFPreset* target = Named("T", "Kind");
  target->PutInt("v", 7, nullptr);
  target->InsertChild(Named("kid"), -1);
  s->InsertChild(target, -1);
  WFPreset* link = WFPreset::NewLinkTo(target);
  s->InsertChild(link, -1);
  // Mode 2 copies what the link points to, with its value and child, and leaves linkID 0. Mode 1
  // copies the link itself.
  WFPreset* deep = link->Copy(2);
  EXPECT_EQ(deep->ValueCount(), 1);
  EXPECT_EQ(deep->ChildCount(), 1);
  EXPECT_EQ(deep->linkID, 0);
  delete deep;
  WFPreset* shallow = link->Copy(1);
  EXPECT_EQ(shallow->linkID, target->uid);
  delete shallow;
  // Two links pointing at each other: Copy(2) ends.
  WFPreset* a = Named("A", "L");
  WFPreset* b = Named("B", "L");
  s->InsertChild(a, -1);
  s->InsertChild(b, -1);
  a->SetLink(b);
  b->SetLink(a);
  WFPreset* c = a->Copy(2);
  EXPECT_NE(c, nullptr);
  delete c;
}

TEST(PresetTree, WrongTypeReadsAsAbsent) {
  WFPreset p;
  p.PutStr("n", "text", nullptr);
  // 2.5 is not a whole number, so GetInt reports 0 and leaves i at 42 rather than rounding.
  p.AppendValue(WFValue::NewDbl("half", 2.5));
  int i = 42;
  EXPECT_EQ(p.GetInt("n", &i), 0);
  EXPECT_EQ(p.GetInt("half", &i), 0);
  EXPECT_EQ(i, 42);
  Str s;
  p.AppendValue(WFValue::NewDbl("d", 1));
  EXPECT_EQ(p.GetStr("d", &s), 0);
  double xy[2] = {1.5, -2.5};
  // The halves tell the rounding apart: 1.5 and -2.5 must give 2 and -2, where cutting off would
  // give 1 and rounding away from zero would give -3.
  p.AppendValue(WFValue::NewArray(WFVT_pnt, "p", xy, 2));
  POINT pt;
  ASSERT_EQ(p.GetPnt("p", &pt), 1);
  EXPECT_EQ(pt.x, 2);
  EXPECT_EQ(pt.y, -2);
}

TEST(PresetTree, ProtectionAndLocks) {
  FakeTree tree;
  for (const char* n : {"Built-in", "Facility", "User", "Scene", "Lib"}) tree.AddSource(n);
  WFPreset* user = tree.root.children[2];
  WFPreset* current = Named("Current", "CompletePreset");
  user->InsertChild(current, -1);
  WFPreset* prefs = Named("Preferences", "Preferences");
  current->InsertChild(prefs, -1);
  WFPreset* group = Named("Appearance", "Appearance");
  prefs->InsertChild(group, -1);
  WFPreset* below = Named("x");
  group->InsertChild(below, -1);
  WFPreset* rooms = Named("Rooms", "Rooms");
  current->InsertChild(rooms, -1);
  WFPreset* room = Named("R1", "Room");
  rooms->InsertChild(room, -1);
  WFPreset* libCurrent = Named("Current", "CompletePreset");
  tree.root.children[4]->InsertChild(libCurrent, -1);
  // Protection follows the place in the tree, not the name: everything here lies in the User
  // source, yet a room below Rooms is free, and so is a preset called Current in the library
  // source.
  for (WFPreset* p : {user, current, prefs, group, below, rooms}) EXPECT_EQ(p->IsProtected(), 1) << p->name.Text();
  EXPECT_EQ(room->IsProtected(), 0);
  EXPECT_EQ(libCurrent->IsProtected(), 0);
  EXPECT_EQ(tree.root.IsProtected(), 1);
  EXPECT_EQ(group->SourceIndex(), 2);
  Str full;
  group->GetFullName(&full);
  EXPECT_STREQ(full.Text(), "/User/Current/Preferences/Appearance");
  tree.root.locked = 1;
  // A lock on the root is not passed down, while a lock on a source reaches everything below it.
  EXPECT_EQ(below->IsLocked(), 0);
  user->SetLocked(1);
  EXPECT_EQ(below->IsLocked(), 1);
  EXPECT_EQ(tree.root.IsLocked(), 1);
}

TEST(PresetValue, InitFromTextTable) {
  WFValue v;
  v.InitFromText("p", "[3.5]", WFVT_pnt);
  EXPECT_EQ(v.Array()[0], 3.5);
  EXPECT_EQ(v.Array()[1], 0);
  // Each part is rounded and held to 0..255, so 300, -4 and 127.6 become 255, 0 and 128. They are
  // packed as red + 256 * green + 65536 * blue.
  v.InitFromText("c", "[300, -4, 127.6]", WFVT_rgb);
  EXPECT_EQ(v.dval, 255 + 65536.0 * 128);
  v.InitFromText("c", "[10,20,30]", WFVT_rgb);
  EXPECT_EQ(v.dval, 10 + 20 * 256 + 30 * 65536.0);
  // A leading space makes the number read as 0, but text after the digits is ignored, as in -42x.
  v.InitFromText("i", " 12", WFVT_i64);
  EXPECT_EQ(v.ival, 0);
  v.InitFromText("i", "-42x", WFVT_i64);
  EXPECT_EQ(v.ival, -42);
  v.InitFromText("v", "[1.5, 2]", WFVT_vec);
  Str t;
  v.ToText(&t);
  EXPECT_STREQ(t.Text(), "[1.5, 2, 0]");
  v.InitFromText("h", "0x1f", WFVT_hwnd);
  v.ToText(&t);
  EXPECT_STREQ(t.Text(), "0x1f");
  EXPECT_STREQ(WFValueTypeName(99), "missing");
  EXPECT_EQ(WFValueTypeFromName("octet"), WFVT_octet);
  EXPECT_EQ(WFValueTypeFromName("bogus"), WFVT_missing);
}
}  // namespace
