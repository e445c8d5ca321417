// The live preset store seen from scripts: the store object, references
// that find their preset again on every use, the lock rule, the child and
// value lists, the value conversions and the preset methods.
#include <gtest/gtest.h>

#include <string>

#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "script/tests/presetscript.h"

namespace {

using PresetThingsTest = PresetScriptTest;

// Two routes to the same preset, a full path and a walk through the child lists, give references
// that compare equal. The reference k outlives RemoveChild: isValid still answers, with 0, while
// reading nm reports the deletion and leaves n unset.
TEST_F(PresetThingsTest, ReferencesFindTheirPresetAgainAndReportItsDeletion) {
  MakeUser("Thing");
  auto run = Run(
      "p = WFPreset.FindByFullPathName(\"/User/Current/Thing\") q = WFPreset.user.child.Current.child.Thing "
      "same = p == q k = p.AddChild(\"kid\", \"Kid\") p.RemoveChild(k) v = k.isValid n = k.nm");
  EXPECT_EQ(Text(*run, "same"), "1");
  EXPECT_EQ(Text(*run, "v"), "0");
  EXPECT_EQ(Text(*run, "n"), "none");
  EXPECT_EQ(Reports(*run), "Attempting access to deleted preset\n");
  // Undone away, the preset is as gone as a deleted one.
  auto made = Run("p = WFPreset.FindByFullPathName(\"/User/Current/Thing\") k = p.AddChild(\"late\", \"Kid\")");
  // Run accepts its store hold as one step, so this takes back the AddChild alone. The step that
  // made Thing is older and stays.
  TheWFPStore->Undo(1);
  auto later = Run("v = WFPreset.FindByFullPathName(\"/User/Current/Thing/late\") s1 = WFPreset == WFPreset");
  EXPECT_EQ(Text(*later, "v"), "none");
  EXPECT_EQ(Text(*later, "s1"), "0") << "two store objects never compare equal";
}

// Sources count from 1 here: 3 is User and 4 is Scene, and a source can be named by index or by
// name. A refused call reports its reason and leaves r at none. An unknown method or a wrong
// number of arguments gives none with no report, unlike the same mistakes on a preset reference,
// which are reported.
TEST_F(PresetThingsTest, TheStoreObjectsSourceArgumentsAndTheirRefusals) {
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = WFPreset.SourceName(0)", "none", "Source index out of range\n"},
      {"r = WFPreset.SourceName(WFPreset.NSource() + 1)", "none", "Source index out of range\n"},
      {"r = WFPreset.SourcePreset(\"Nowhere\")", "none", "Couldn't find source by name\n"},
      {"r = WFPreset.SourcePreset(WFPreset.root)", "none", "Must specify source by index or name\n"},
      {"r = WFPreset.DeleteSource(4)", "none", "Only user-added sources can be deleted\n"},
      {"r = WFPreset.SourceName(3)", "User", ""},
      {"r = WFPreset.FindSourceIndex(\"Scene\")", "4", ""},
      {"r = WFPreset.IsSourceLocked(1) + 10 * WFPreset.IsSourceLocked(3)", "1", ""},
      {"r = WFPreset.NoSuchMethod(1)", "none", ""},
      {"r = WFPreset.SourceName(1, 2)", "none", ""},
      {"r = WFPreset.OrdinalPreset(0)", "none", "Preset ordinal out of range\n"},
      {"r = WFPreset.OrdinalPreset(WFPreset.TotalPresets() + 1)", "none", "Preset ordinal out of range\n"},
      {"o = WFPreset.OrdinalPreset(WFPreset.TotalPresets()) r = o.isValid", "1", ""},
      {"r = WFPreset.current_preset_version", "1.375", ""},
      {"r = WFPreset.nothing", "none", "Unrecognized attribute\n"},
      {"u = WFPreset.user i = u.uniqueID f = WFPreset.FindPresetByUID(i) r = f.nm", "User", ""},
  };
  // The lock case packs two answers into one number: 1 + 10 * 0 = 1 means source 1 is locked and
  // source 3 is not, where 11 would mean both are. Every case has an interpreter of its own but
  // shares the store with the others.
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
    EXPECT_EQ(Reports(*run), c.report) << c.script;
  }
}

// A refused write gives two report lines, first the preset's own reason and then the interpreter's
// general one, and it ends the run. Setting isLocked to 0 must itself get past the lock, or a
// locked preset could not be unlocked from a script.
TEST_F(PresetThingsTest, BuiltInPresetsAreLockedUntilAScriptUnlocksThem) {
  auto run = Run("b = WFPreset.builtin b.nm = \"Renamed\" l = b.isLocked b.isLocked = 0 u = b.isLocked "
                 "b.nm = \"Renamed\" n = b.nm");
  EXPECT_EQ(Reports(*run), "Attempting to change an isLocked preset\nCan't assign to this object\n");
  EXPECT_EQ(Text(*run, "l"), "none") << "the failed statement ends the run";
  // The same statements without the first write, so the run reaches its end: l is read before the
  // unlock and u after it.
  auto unlock = Run("b = WFPreset.builtin l = b.isLocked b.isLocked = 0 u = b.isLocked b.nm = \"Renamed\" n = b.nm");
  EXPECT_EQ(Reports(*unlock), "");
  EXPECT_EQ(Text(*unlock, "l"), "1");
  EXPECT_EQ(Text(*unlock, "u"), "0");
  EXPECT_EQ(Text(*unlock, "n"), "Renamed");
  // The new name is on the store's own source preset, so the script reference works on the live
  // object and not on a copy.
  EXPECT_STREQ(TheWFPStore->Source(WFSRC_BUILTIN)->name.Text(), "Renamed");
}

// The lock is checked on the attribute route, p.value.nm, but not on the keyed route,
// p.value["nm"]. The value called nm is an entry in the value list and not the preset's name: the
// second script still finds the preset as Frozen after the first has stored 5 under that key. The
// r = 1 at the end of the second script stays undone because the refused write ends the run.
TEST_F(PresetThingsTest, ALockedPresetTakesValuesByKeyButNotByAttribute) {
  WFPreset* p = MakeUser("Frozen");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  p->SetLocked(1);
  TheWFPStore->Accept("Lock");
  auto byKey = Run("p = WFPreset.FindByFullPathName(\"User/Current/Frozen\") p.value[\"nm\"] = 5 r = p.Value(\"nm\")");
  EXPECT_EQ(Reports(*byKey), "");
  EXPECT_EQ(Text(*byKey, "r"), "5");
  auto byAttr = Run("p = WFPreset.FindByFullPathName(\"User/Current/Frozen\") p.value.nm = 6 r = 1");
  EXPECT_EQ(Reports(*byAttr), "Attempting to change an isLocked preset\nCan't assign to this object\n");
  EXPECT_EQ(Text(*byAttr, "r"), "none");
}

// A preset edit needs a hold that is already open, here withheld by the false argument. It does
// not open one by itself, which the last check confirms, whereas a write through Pref opens its
// own transaction.
TEST_F(PresetThingsTest, EditsNeedTheStoreHold) {
  MakeUser("Thing");
  const int before = TheWFPStore->Source(WFSRC_USER)->ChildCount();
  auto run = Run("p = WFPreset.FindByFullPathName(\"/User/Current/Thing\") p.size = 3", false);
  EXPECT_EQ(Reports(*run), "Presets can only be changed while the preset store is held\nCan't assign to this object\n");
  // The refusal comes before the value entry is made, so not even an empty one called size is left
  // behind.
  EXPECT_EQ(TheWFPStore->FindByPath("/User/Current/Thing")->ValueCount(), 0);
  EXPECT_EQ(TheWFPStore->Source(WFSRC_USER)->ChildCount(), before);
  EXPECT_FALSE(TheWFPStore->holding);
}

// Values stored by a script take the type the script value gives; reading
// gives each type's script form.
TEST_F(PresetThingsTest, ValuesConvertBetweenPresetTypesAndScriptValues) {
  // This preset is made in a step older than the script runs below, so the pointer stays good
  // while the loop undoes those runs one by one.
  WFPreset* p = MakeUser("Vals");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  const double rgb[3] = {1, 2, 3}, rect[4] = {1, 2, 3, 4};
  p->AppendValue(WFValue::NewArray(WFVT_rgb, "colour", rgb, 3));
  p->AppendValue(WFValue::NewArray(WFVT_rect, "box", rect, 4));
  // This is 2 to the 53rd plus 1, the first whole number a double cannot hold. Passing through a
  // double anywhere on the way to the script would make it end in 2 and not 3.
  p->AppendValue(WFValue::NewI64("big", 9007199254740993LL));
  auto* json = new WFValue;
  json->InitFromText("js", "{\"a\": 1}", WFVT_json);
  p->AppendValue(json);
  TheWFPStore->Accept("Values");
  auto run = Run(
      "p = WFPreset.FindByFullPathName(\"/User/Current/Vals\") c = p.colour b = p.box[4] i = p.big j = p.js "
      "p.value.colour = [4, 5, 6] t = p.ValueType(\"colour\") p.s = \"text\" p.n = 2.5 p.x = Vector(1, 2, 3) "
      "p.q = Point(1, 2) p.o = [1, 2, 3, 4, 5, 6, 7, 8]");
  EXPECT_EQ(Reports(*run), "");
  // An rgb value reads as one packed number with the first channel in the lowest byte: 1 + 512 +
  // 196608 = 197121.
  EXPECT_EQ(Text(*run, "c"), std::to_string(1 + 256 * 2 + 65536 * 3));
  // A rect reads as a list counted from 1, so index 4 is its last number.
  EXPECT_EQ(Text(*run, "b"), "4");
  EXPECT_EQ(Text(*run, "i"), "9007199254740993");
  EXPECT_EQ(Text(*run, "j"), "{\"a\": 1}");
  // Assigning through the value list replaces the type as well: the entry was an rgb and the
  // three-number list makes it a vec. SetValue differs, as it keeps the type of an existing entry.
  EXPECT_EQ(Text(*run, "t"), "vec");
  // The script value alone picks the type. For lists the length decides: three numbers make a vec
  // and eight an octet, while the five-number and empty lists below fit no type.
  const struct {
    const char* name;
    int type;
  } stored[] = {{"s", WFVT_str}, {"n", WFVT_dbl}, {"x", WFVT_vec}, {"q", WFVT_pnt}, {"o", WFVT_octet}};
  for (const auto& s : stored) {
    const WFValue* v = p->FindValuePtr(s.name);
    ASSERT_NE(v, nullptr) << s.name;
    EXPECT_EQ(v->valuetype, s.type) << s.name;
  }
  // Only the conversion fails here, not the assignment: the general "Can't assign to this object"
  // line is absent, and the entry exists afterwards with the null type. When AddValue is given a
  // type name, the value is checked against that type, so two numbers are refused for a vec.
  const struct {
    const char* script;
    const char* report;
  } refused[] = {
      {"p.bad = [1, 2, 3, 4, 5]", "Wrong list length for the given type.\n"},
      {"p.bad = []", "Wrong list length for the given type.\n"},
      {"p.bad = [1, \"a\"]", "List must contain only numbers\n"},
      {"p.AddValue(\"bad\", 1, \"str\")", "Unusable Tamsel type for double preset value\n"},
      {"p.AddValue(\"bad\", [1, 2], \"vec\")", "Wrong list length for the given type.\n"},
      {"p.bad = WFPreset", "Unusable type for a preset value\n"},
  };
  for (const auto& r : refused) {
    auto bad = Run(std::string("p = WFPreset.FindByFullPathName(\"/User/Current/Vals\") ") + r.script);
    EXPECT_EQ(Reports(*bad), r.report) << r.script;
    const WFValue* v = p->FindValuePtr("bad");
    ASSERT_NE(v, nullptr) << r.script;
    EXPECT_EQ(v->valuetype, WFVT_null) << r.script;
    // Takes back the null entry this run left. Otherwise the next case would find an entry called
    // bad already there and its checks could pass on the leftover.
    TheWFPStore->Undo(1);
  }
  // An rgb given by name keeps its packed colour from clamped channels.
  auto typed = Run("p = WFPreset.FindByFullPathName(\"/User/Current/Vals\") p.AddValue(\"c2\", [300, -4, 1.5], \"rgb\")");
  EXPECT_EQ(Reports(*typed), "");
  // Channel by channel, 300 is clamped to 255, -4 to 0, and 1.5 becomes 2, which packs to 255 + 0
  // + 131072 = 131327.
  EXPECT_EQ(p->FindValuePtr("c2")->dval, 255 + 0 + 65536 * 2);
}

// Reading or writing past the end of a list is refused and adds nothing; new values have to come
// in by name. Indexing a preset directly reaches its children, so the parent of k2 indexed by 1 is
// k1. The count case gives 2 + 10 * 2 = 22 for two children and two values.
TEST_F(PresetThingsTest, ListsIndexFromOneAndReportTheirEnds) {
  WFPreset* p = MakeUser("L");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  p->AppendValue(WFValue::NewDbl("a", 1));
  p->AppendValue(WFValue::NewDbl("b", 2));
  TheWFPStore->FindChild(p, "k1", "K");
  TheWFPStore->FindChild(p, "k2", "K");
  TheWFPStore->Accept("Fill");
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = p.value[2]", "2", ""},
      {"r = p.value[3]", "none", "child preset index out of range\n"},
      {"r = p.child[0]", "none", "child preset index out of range\n"},
      {"r = p.child[2].parent[1].nm", "k1", ""},
      {"r = #p.child + 10 * #p.value", "22", ""},
      {"p.value[3] = 1 r = 1", "none", "value index out of range\nCan't assign to this object\n"},
      {"p.value[1] = \"t\" r = p.ValueType(1)", "str", ""},
      {"p.child[1] = 1 r = 1", "none", "Can't change object list's element\nCan't assign to this object\n"},
      {"r = p.ChildIndexByName(5)", "none", "Call, but not a function, or no member functions\n"},
      {"r = p.UpdateEngine(1, 2)", "none", "Call, but not a function, or no member functions\n"},
  };
  // The cases share one store, so the write that turns value 1 into text stays in force for the
  // cases after it. None of those reads that value.
  for (const auto& c : cases) {
    auto run = Run(std::string("p = WFPreset.FindByFullPathName(\"/User/Current/L\") ") + c.script);
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
    EXPECT_EQ(Reports(*run), c.report) << c.script;
  }
}

// Both calls are made on the receiving preset: b.Duplicate(a) puts a copy of a under b, and
// b.Transfer(a) moves a there. Scripts count children from 1 and the C++ calls below from 0, so
// Child(1) is the second copy.
TEST_F(PresetThingsTest, DuplicateAndTransferCopyAndMove) {
  WFPreset* a = MakeUser("A");
  MakeUser("B");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPStore->FindChild(a, "kid", "K");
  TheWFPStore->Accept("Fill");
  auto run = Run(
      "a = WFPreset.FindByFullPathName(\"/User/Current/A\") b = WFPreset.FindByFullPathName(\"/User/Current/B\") "
      "s = b.Duplicate(a, \"shallow\") sn = s.NChild() d = b.Duplicate(a, \"sideways\") dn = d.NChild()");
  EXPECT_EQ(Reports(*run), "clone type must be shallow/deep/self\n");
  EXPECT_EQ(Text(*run, "sn"), "0");
  EXPECT_EQ(Text(*run, "dn"), "none") << "the run stops after the statement";
  WFPreset* b = TheWFPStore->FindByPath("/User/Current/B");
  ASSERT_EQ(b->ChildCount(), 2);
  EXPECT_EQ(b->Child(1)->ChildCount(), 1) << "a bad clone type still copies deep";

  // The move returns a new reference, t, to the preset in its new place. The old reference a goes
  // dead although the content lives on, so isValid gives 0 and reading its name causes the one
  // report.
  auto moved = Run(
      "a = WFPreset.FindByFullPathName(\"/User/Current/A\") b = WFPreset.FindByFullPathName(\"/User/Current/B\") "
      "t = b.Transfer(a) tv = t.isValid tn = t.NChild() av = a.isValid an = a.nm");
  EXPECT_EQ(Reports(*moved), "Attempting access to deleted preset\n");
  EXPECT_EQ(Text(*moved, "tv"), "1");
  EXPECT_EQ(Text(*moved, "tn"), "1");
  EXPECT_EQ(Text(*moved, "av"), "0");
  EXPECT_EQ(TheWFPStore->FindByPath("/User/Current/A"), nullptr);
  ASSERT_EQ(b->ChildCount(), 3);
  EXPECT_STREQ(b->Child(2)->name.Text(), "A");
  EXPECT_EQ(b->Child(2)->ChildCount(), 1);

  // Here k is a child of b, so moving b under k would cut the pair off from the tree as a closed
  // loop. The refusal has to come before anything is unlinked, hence the checks that b is still at
  // its path with the same number of children.
  const int count = b->ChildCount();
  auto loop = Run(
      "b = WFPreset.FindByFullPathName(\"/User/Current/B\") k = b.child[1] k.Transfer(b) r = 1");
  EXPECT_EQ(Reports(*loop), "Can't transfer a preset into itself or below itself\n");
  EXPECT_EQ(TheWFPStore->FindByPath("/User/Current/B"), b);
  EXPECT_EQ(b->ChildCount(), count);
}

// SaveToFile hands its error back as text and does not end the run, so the second save still
// happens after the first has failed. Empty text means success.
TEST_F(PresetThingsTest, SaveToFileReportsAMissingFolderAndWritesAReadablePresetFile) {
  MakeUser("Saved");
  const std::string missing = user + "/no/such/dir/p.json", good = user + "/p.json";
  auto run = Run("p = WFPreset.FindByFullPathName(\"/User/Current/Saved\") p.tag = 7 e1 = p.SaveToFile(\"" +
                 missing + "\") e2 = p.SaveToFile(\"" + good + "\", 1)");
  EXPECT_EQ(Text(*run, "e1"), "Couldn't open output file.");
  EXPECT_EQ(Text(*run, "e2"), "");
  WFPreset target;
  Str error;
  double version = 0;
  ASSERT_TRUE(TheWFPStore->LoadSourceFile(good.c_str(), &target, &version, &error)) << error.Text();
  // Loading puts the saved preset below the target as a child, with its values, and does not turn
  // the target itself into Saved.
  ASSERT_EQ(target.ChildCount(), 1);
  EXPECT_STREQ(target.Child(0)->name.Text(), "Saved");
  EXPECT_NE(target.Child(0)->FindValuePtr("tag"), nullptr);
}

TEST_F(PresetThingsTest, SetValueKeepsTheOldTypeAndAppendsANewName) {
  WFPreset* p = MakeUser("S");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  p->AppendValue(WFValue::NewStr("label", "x"));
  TheWFPStore->Accept("Fill");
  auto run = Run("p = WFPreset.FindByFullPathName(\"/User/Current/S\") p.SetValue(\"label\", \"12\") "
                 "p.SetValue(\"fresh\", \"12\", \"dbl\") p.AddValue(\"label\", 3) a = p.Value(\"label\") "
                 "n = p.NValue() m = p.MoveChild(1, 5)");
  EXPECT_EQ(Reports(*run), "index to move preset out of range\n");
  EXPECT_EQ(Text(*run, "a"), "12");
  // The three are label, fresh and a second label: AddValue appends even when the name is taken.
  // Looking up by name finds the earlier entry, which is why a reads 12 and not 3.
  EXPECT_EQ(Text(*run, "n"), "3");
  EXPECT_EQ(p->FindValuePtr("label")->valuetype, WFVT_str);
  EXPECT_EQ(p->FindValuePtr("fresh")->valuetype, WFVT_str) << "a new name takes the script value's type";
}

// A slash inside a name is escaped in a path, so the child x/y is written x\/y. The C++ literal
// and the script string each take one level of backslashes off. A path relative to the preset
// itself is empty, and so is one relative to a preset further down.
TEST_F(PresetThingsTest, FindingCreatingAndRelativePaths) {
  WFPreset* p = MakeUser("F");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* a = TheWFPStore->FindChild(p, "a", "T");
  TheWFPStore->FindChild(p, "b", "T");
  WFPreset* deep = TheWFPStore->FindChild(a, "x/y", "U");
  TheWFPStore->Accept("Fill");
  // With a at 1 and b at 2, both of type T, ChildIndexByType gives 2 and not the first match; 0
  // means none. On the locked built-in source FindOrCreate creates nothing and reports nothing.
  // The preset has no values, so an insert index of NValue() + 1 is already out of range.
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = p.ChildIndexByType(\"T\")", "2", ""},
      {"c = p.ChildByName(\"b\") r = c.nm", "b", ""},
      {"d = p.FindByPathName(\"/a/x\\\\/y\") r = d.PathNameRelativeTo(p)", "a/x\\/y", ""},
      {"r = p.PathNameRelativeTo(p)", "", ""},
      {"d = p.FindByPathName(\"a/x\\\\/y\") r = p.PathNameRelativeTo(d)", "", ""},
      {"r = p.FindByPathName(\"a/none\")", "none", ""},
      {"c = p.FindOrCreate(\"made\", \"V\") r = p.NChild()", "3", ""},
      {"c = p.FindNamedOrCreate(\"a\", \"T\") r = c.uniqueID == p.child[1].uniqueID", "1", ""},
      {"r = p.FindNamedOrCreate(\"q\", \"T\", 1)", "none", ""},
      {"b = WFPreset.builtin c = b.FindOrCreate(\"new\", \"W\") r = b.ChildIndexByType(\"W\")", "0", ""},
      {"r = p.AddValueBeforeIndex(p.NValue() + 1, \"v\", 1)", "none", "invalid add-value index\n"},
      {"r = p.AddChildBeforeIndex(9, \"late\", \"T\")", "none", "index to insert preset out of range\n"},
      {"r = p.AddChildBeforeIndex(1, 2, 3)", "none", "Args must go index/name/type\n"},
      {"r = p.Duplicate(5)", "none", "Argument must be a preset\n"},
  };
  // Order matters here: the child called made stays in the store, and its count of 3 relies on no
  // earlier case having added a child.
  for (const auto& c : cases) {
    auto run = Run(std::string("p = WFPreset.FindByFullPathName(\"/User/Current/F\") ") + c.script);
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
    EXPECT_EQ(Reports(*run), c.report) << c.script;
  }
  EXPECT_NE(deep, nullptr);
}

TEST_F(PresetThingsTest, UserAddedSourcesComeAndGo) {
  const std::string file = user + "/extra_presets.json";
  const int before = TheWFPStore->NSource();
  // The whole life of a source in one run. SaveSourceList writes under Current a preset with one
  // value per added source, the source's name giving its file, so k.Extra has to be read before
  // the source is deleted.
  auto run = Run("l = WFPreset.AddSource(\"" + file + "\", \"Extra\") n = l[1] i = WFPreset.FindSourceIndex(\"Extra\") "
                 "x = WFPreset.SaveSourceList() c = WFPreset.FindByFullPathName(\"/User/Current\") "
                 "k = c.FindOrCreate(\"Current Sources\", \"SourceLibraryList\") listed = k.Extra "
                 "e = WFPreset.DeleteSource(\"Extra\") after = WFPreset.FindSourceIndex(\"Extra\")");
  EXPECT_EQ(Text(*run, "listed"), file) << "the list names the added source's file";
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "n"), std::to_string(before + 1));
  EXPECT_EQ(Text(*run, "i"), std::to_string(before + 1));
  EXPECT_EQ(Text(*run, "e"), "");
  // Source indexes start at 1, which leaves 0 free to mean that no source has that name.
  EXPECT_EQ(Text(*run, "after"), "0");
  EXPECT_EQ(TheWFPStore->NSource(), before);
}

}  // namespace
