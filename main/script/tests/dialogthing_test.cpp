// The script dialog object as scripts use it: "NewDialog", the items and
// their attributes, the bad-call records, tooltips, choices, copies and the
// control methods before a window exists.
#include "script/dialogthing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "script/listthing.h"
#include "script/tests/scriptrun.h"
#include "script/values.h"
#include "ui/analytics.h"

namespace {

// Runs `body` and hands back the dialog the script left in d.
struct DialogRun {
  // Sets the script kind after parsing and before running, then reads the global d. The type name
  // is compared before the cast, so a d that is missing or holds something else leaves dialog
  // null.
  explicit DialogRun(const std::string& body, int kind = 0) {
    EXPECT_TRUE(run.Parse(body)) << body;
    run.interp.scriptKind = kind;
    output = run.Run();
    TmsRef* v = run.interp.GetGlobal("d") ? run.interp.GetGlobal("d")->Evaluate() : nullptr;
    dialog = v && std::string(v->TypeName()) == "DialogObject" ? static_cast<DialogObjectThing*>(v) : nullptr;
  }
  // An index below zero from FindItem means no such name; that and a missing dialog both give
  // null.
  const DialogItem* Item(const char* name) const {
    const int i = dialog ? dialog->FindItem(name) : -1;
    return i >= 0 ? dialog->items[i] : nullptr;
  }
  bool Reported(const std::string& text) const {
    for (const std::string& b : run.reports.boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  ScriptRun run;
  std::string output;
  // Taken without a reference of its own: the run above holds the interpreter and its globals, so
  // the pointer is good while this struct lives.
  DialogObjectThing* dialog = nullptr;
};

// With no argument or with three, writing d prints nothing. An id given as the number 12 is kept
// as the text "12", and without a second argument the title is empty.
TEST(DialogThingTest, NewDialogTakesOneOrTwoArguments) {
  const struct {
    const char* script;
    const char* output;
  } kCases[] = {
      {"d = NewDialog() d", ""},
      {"d = NewDialog(\"a\", \"b\", \"c\") d", ""},
      {"d = NewDialog(\"k\") d.idName", ""},  // no such item: nothing, no error
  };
  for (const auto& c : kCases) {
    DialogRun r(c.script);
    EXPECT_EQ(r.output, c.output) << c.script;
  }
  DialogRun one("d = NewDialog(12)");
  ASSERT_NE(one.dialog, nullptr);
  EXPECT_STREQ(one.dialog->idName.Text(), "12");
  EXPECT_STREQ(one.dialog->title.Text(), "");
  DialogRun two("d = NewDialog(\"k\", \"My Title\")");
  ASSERT_NE(two.dialog, nullptr);
  EXPECT_STREQ(two.dialog->title.Text(), "My Title");
  EXPECT_TRUE(two.run.reports.boxes.empty());
}

TEST(DialogThingTest, ItemsReadBackAsTheirKindsHoldThem) {
  DialogRun r(
      "d = NewDialog(\"k\")\n"
      "d.Separator(\"sep\", 0.5) d.Float(\"f\", \"F\", 0, 2.5, 10) d.OpenFile(\"o\", \"O\", \".txt\")\n"
      "d.SaveFile(\"s\", \"S\", \"abc def\") d.Path(\"p\", \"P\", \"/tmp\") d.Hidden(\"h\", \"secret\")\n"
      "d.StartRadio(\"r\", \"R\") d.Radio(\"one\", \"1\", 0) d.Radio(\"two\", \"2\", 1)\n"
      "d.StartRadio(\"q\", \"Q\") d.Radio(\"three\", \"3\", 0)\n"
      "d.Check(\"c\", \"C\", 1, \"Changed\") d.Button(\"b\", \"B\", \"Go\") d.Int(\"b\", \"Later\", 0, 7, 10)\n"
      "d.sep \"|\" d.f \"|\" d.o \"|\" d.p \"|\" d.h \"|\" d.r \"|\" d.q \"|\" d.c\n");
  ASSERT_NE(r.dialog, nullptr);
  // The file item o prints empty because its third argument is the extension, not a path; r prints
  // two, the name of the radio switched on; q prints empty because its one radio is off; c prints
  // its default 1.
  EXPECT_EQ(r.output, "0.5|2.5||/tmp|secret|two||1");
  // The leading dot of ".txt" is dropped, while "abc def" is kept whole, space included.
  EXPECT_STREQ(r.Item("o")->extensions.Text(), "txt");
  EXPECT_STREQ(r.Item("s")->extensions.Text(), "abc def");
  EXPECT_STREQ(r.Item("c")->function.Text(), "Changed");
  EXPECT_EQ(r.Item("c")->maximum, 1);
  EXPECT_STREQ(r.Item("b")->function.Text(), "b") << "a button calls the function of its own name";
  EXPECT_STREQ(r.Item("b")->defaultText.Text(), "Go");
  EXPECT_EQ(r.Item("f")->maximum, 10);
  EXPECT_EQ(r.Item("sep")->defaultValue, 0.5);
  EXPECT_TRUE(r.run.reports.boxes.empty());

  // The button comes first under its name: reading it reports, then the
  // later item of that name answers.
  DialogRun b("d = NewDialog(\"k\") d.Button(\"b\", \"B\", \"Go\") d.Int(\"b\", \"Later\", 0, 7, 10) d.b");
  EXPECT_EQ(b.output, "7");
  EXPECT_TRUE(b.Reported("Can't get value from this item"));
}

TEST(DialogThingTest, WritesMarkTheItemAndBadWritesReport) {
  DialogRun r(
      "d = NewDialog(\"k\") d.Int(\"n\", \"N\", 0, 1, 10) d.Button(\"b\", \"B\", \"Go\")\n"
      "d.n = 4 d.b = \"pressed\" d.n\n");
  ASSERT_NE(r.dialog, nullptr);
  EXPECT_EQ(r.output, "4");
  EXPECT_EQ(r.Item("n")->setByScript, 1);
  EXPECT_STREQ(r.Item("b")->valueText.Text(), "pressed") << "a button's write is stored without error";
  EXPECT_TRUE(r.run.reports.boxes.empty());
  // With 0 the items marked as set by the script are passed over, so n stays 4; with 1 they are
  // reset too, and n returns to its default 1.
  r.dialog->ResetToDefaults(0);
  EXPECT_EQ(r.Item("n")->value, 4) << "a script-set value survives a reset of the others";
  r.dialog->ResetToDefaults(1);
  EXPECT_EQ(r.Item("n")->value, 1);

  DialogRun unknown("d = NewDialog(\"k\") d.missing = 1");
  EXPECT_TRUE(unknown.Reported("Can not set attribute"));
}

TEST(DialogThingTest, BadCallsWriteAUsageRecordAndReport) {
  const char* kCalls[] = {
      "d.Int(\"a\", \"b\")",          // too few arguments
      "d.AddChoice(\"none\", 1)",     // no such item
      "d.SetToolTip(\"c\", \"\")",    // empty text
      "d.SetFunction(\"\", \"f\")",   // empty name
      "d.Detach()",                   // not a tool
      "d.BrowseTags(\"c\", 3)",       // not a list
      "d.Unknown(1)",
      "d.HidePresetButtons(1)",
  };
  for (const char* call : kCalls) {
    // Records pile up in a global list, so it is emptied first; the count of one below then
    // belongs to this call alone.
    TheAnalytics.records.clear();
    // The newline puts the call on the body's second line, which gives the 3 expected for
    // call_line.
    DialogRun r(std::string("d = NewDialog(\"k\", \"Export It\") d.Choice(\"c\", \"C\", \"x\")\n") + call);
    EXPECT_TRUE(r.Reported("Bad Dialog member function call")) << call;
    ASSERT_EQ(TheAnalytics.records.size(), 1u) << call;
    const Analytics::Record& rec = TheAnalytics.records.back();
    EXPECT_EQ(rec.name, "Event");
    EXPECT_EQ(rec.type, "BadDlgMemberCall");
    ASSERT_GE(rec.fields.Count(), 4) << call;
    EXPECT_STREQ(rec.fields.Key(0), "wantTitle");
    EXPECT_STREQ(rec.fields.Value(0), "Export It");
    EXPECT_STREQ(rec.fields.Key(1), "call_line");
    EXPECT_STREQ(rec.fields.Value(1), "3") << call;  // the file line: the body starts on line 2
    EXPECT_STREQ(rec.fields.Key(2), "function_name");
    EXPECT_STREQ(rec.fields.Key(3), "arg_count");
  }
  TheAnalytics.records.clear();
  DialogRun r("d = NewDialog(\"k\")\nd.Float(\"a\", 3)\n");
  ASSERT_EQ(TheAnalytics.records.size(), 1u);
  const AnalyticsFields& f = TheAnalytics.records.back().fields;
  // An argument is recorded by the name of its type, not its value; the 3 is written as a whole
  // number, yet its type is Double.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"call_line", "3"}, {"function_name", "Float"}, {"arg_count", "2"}, {"arg0", "String"}, {"arg1", "Double"}};
  EXPECT_EQ(f.fields, expected) << "no title field without a title";
  TheAnalytics.records.clear();

  // Kind 2 is the tool: the same Detach that was reported above under kind 0 passes here and sets
  // detached.
  DialogRun tool("d = NewDialog(\"k\") d.Detach() \"went on\"", 2);
  EXPECT_TRUE(tool.run.reports.boxes.empty()) << "a tool may detach";
  EXPECT_EQ(tool.dialog ? tool.dialog->detached : 0, 1);
}

TEST(DialogThingTest, ChoicesListAndNameTheirDisplayTexts) {
  DialogRun r(
      "d = NewDialog(\"k\") d.Choice(\"c\", \"C\", \"b\")\n"
      "d.AddChoice(\"c\", \"a\", \"Apple\") d.AddChoice(\"c\", \"b\", \"Banana\") d.AddChoice(\"c\", \"b\", \"Berry\")\n"
      "d.AddChoice(\"c\", \"z\")\n"
      "d.ChoiceText(\"c\") \"|\" d.c = \"none\" d.ChoiceText(\"c\") \"|\" d.c = \"z\" d.ChoiceText(\"c\")\n");
  // The value b has two entries and the first, Banana, is named. The value none has no entry and
  // gives an empty text; z was added without a display text, so the value itself is shown.
  EXPECT_EQ(r.output, "Banana||z");
  ASSERT_NE(r.dialog, nullptr);
  EXPECT_EQ(r.Item("c")->choiceValues.Count(), 4);
  DialogRun cleared("d = NewDialog(\"k\") d.Choice(\"c\", \"C\", \"a\") d.AddChoice(\"c\", \"a\") d.ResetChoices(\"c\")");
  EXPECT_EQ(cleared.Item("c")->displayTexts.Count(), 0);
  EXPECT_STREQ(cleared.Item("c")->valueText.Text(), "a") << "emptying the list keeps the value";
}

TEST(DialogThingTest, TooltipsAreKeyedByScriptDialogAndItem) {
  DialogRun r(
      "d = NewDialog(\"exp\") d.Int(\"n\", \"N\", 0, 1, 10) d.OpenFile(\"o\", \"O\", \"txt\")\n"
      "d.SetToolTip(\"n\", \"first\") d.SetTip(\"o\", \"file\") d.SetTTip(\"n\", \"second\")\n"
      "d.SetTooltip(\"nobody\", \"x\")\n");
  ASSERT_NE(r.dialog, nullptr);
  ASSERT_EQ(r.dialog->tooltips.Count(), 3) << "a file item's Browse button shares its tooltip";
  // Control ids follow the item's position: 1000 for n, 1001 for o, and 4001 for o's Browse
  // button. The second text for n reuses its entry, which keeps the count at three.
  EXPECT_EQ(r.dialog->tooltips[0]->controlId, 1000);
  EXPECT_STREQ(r.dialog->tooltips[0]->text.Text(), "second") << "a second tooltip replaces the first";
  EXPECT_EQ(r.dialog->tooltips[1]->controlId, 1001);
  EXPECT_EQ(r.dialog->tooltips[2]->controlId, 4001);
  // The last two parts of the key are the dialog's id and the item's name.
  EXPECT_STREQ(r.dialog->tooltipKeys[0]->Text(), "main::exp::n");
  EXPECT_TRUE(r.Reported("no attribute by this name for tooltip"));
  r.run.reports.boxes.clear();
  r.dialog->window = reinterpret_cast<HWND>(r.dialog);  // only tested for presence
  EXPECT_EQ(r.dialog->SetToolTip("n", "late"), 0);
  EXPECT_TRUE(r.Reported("Tooltips must be set *before* the dialog is shown"));
  // The pointer is no real window, so it is cleared before the dialog is destroyed.
  r.dialog->window = nullptr;
}

TEST(DialogThingTest, ACopyKeepsItemsAndValuesButNotTheScriptsWiring) {
  DialogRun r(
      "d = NewDialog(\"k\", \"T\") d.Check(\"c\", \"C\", 1, \"F\") d.Choice(\"h\", \"H\", \"x\")\n"
      "d.AddChoice(\"h\", \"x\", \"Ex\") d.SetTip(\"c\", \"tip\") d.SetPaired(\"c\", 1) d.c = 0\n");
  ASSERT_NE(r.dialog, nullptr);
  Tab<TmsRef*> args;
  // The test takes a reference to each argument and gives it back after the call; the temporary
  // TmsHold lets go of the call's result at the end of its statement.
  args.Add(NewStringThing(&r.run.interp, "h", 0)->AddRef());
  args.Add(NewListThing(&r.run.interp, 0)->AddRef());
  TmsHold(r.dialog->Call("BrowseTags", args, 0));
  for (int i = 0; i < args.Count(); ++i) args[i]->Release();
  ASSERT_NE(r.Item("h")->tagList, nullptr);
  TmsHold held(r.dialog->Clone());
  auto* copy = static_cast<DialogObjectThing*>(held.get());
  EXPECT_STREQ(copy->idName.Text(), "k");
  EXPECT_STREQ(copy->title.Text(), "");
  ASSERT_EQ(copy->items.Count(), 2);
  // The value 0 that the script wrote over the default 1 is copied, but the mark that the script
  // set it is not.
  EXPECT_EQ(copy->items[0]->value, 0);
  EXPECT_STREQ(copy->items[0]->function.Text(), "");
  EXPECT_EQ(copy->items[0]->setByScript, 0);
  EXPECT_EQ(copy->items[0]->paired, 0);
  EXPECT_EQ(copy->tooltips.Count(), 0);
  EXPECT_STREQ(copy->items[1]->displayTexts[0]->Text(), "Ex");
  ASSERT_NE(copy->items[1]->tagList, nullptr);
  EXPECT_NE(copy->items[1]->tagList, r.Item("h")->tagList) << "the tag list is copied, not shared";
}

// An unknown name is reported as such before the absence of a window matters, as the zz calls
// show. For c, IsChecked answers 0 without a report although its default is 1, while IsEnabled
// answers 0 and reports as well.
TEST(DialogThingTest, ControlMethodsBeforeAWindowExists) {
  const struct {
    const char* call;
    const char* output;
    const char* error;  // null: none
  } kCases[] = {
      {"d.IsChecked(\"c\")", "0", nullptr},
      {"d.IsChecked(\"b\")", "", "Must Show() or Detach() before checking."},
      {"d.IsChecked(\"n\")", "", nullptr},
      {"d.SetChecked(\"zz\", 1)", "", "No button for SetChecked"},
      {"d.Enable(\"zz\", 1)", "", "No control to Enable or disable."},
      {"d.Enable(\"c\", 1)", "", "Must Show() or Detach() before enable."},
      {"d.IsEnabled(\"c\")", "0", "Must Show() or Detach() before checking enable."},
  };
  for (const auto& c : kCases) {
    DialogRun r(std::string("d = NewDialog(\"k\") d.Check(\"c\", \"C\", 1) d.Button(\"b\", \"B\", \"Go\")"
                            " d.Int(\"n\", \"N\", 0, 1, 9)\n") + c.call);
    EXPECT_EQ(r.output, c.output) << c.call;
    if (c.error)
      EXPECT_TRUE(r.Reported(c.error)) << c.call;
    else
      EXPECT_TRUE(r.run.reports.boxes.empty()) << c.call;
  }
}

TEST(DialogThingTest, AShowThatFailsStopsTheScript) {
  const ScriptDialogWindowHooks old = TheScriptDialogWindowHooks;
  // A show that returns 0 stands for a cancelled dialog: the script ends there, so neither
  // "before" nor "after" is left in the output.
  TheScriptDialogWindowHooks.show = [](DialogObjectThing*) { return 0; };
  DialogRun stopped("d = NewDialog(\"k\") \"before\" d.Show() \"after\"");
  // The hooks are global, so they are put back before the second run, whose Show goes through the
  // ordinary ones.
  TheScriptDialogWindowHooks = old;
  EXPECT_EQ(stopped.output, "") << "a cancelled dialog deletes what the script wrote before it";
  EXPECT_EQ(access((stopped.run.folder.dir + "/run-output.txt").c_str(), F_OK), -1);
  DialogRun shown("d = NewDialog(\"k\") d.Int(\"n\", \"N\", 0, 3, 9) d.Show() d.n");
  EXPECT_EQ(shown.output, "3");
}

// In export mode Show passes the dialog by. Always, Reset and a precheck that returns 0 bring it
// back; a precheck that returns 1 does not.
TEST(DialogThingTest, ExportAgainSkipsTheDialogUnlessForced) {
  const ScriptDialogWindowHooks old = TheScriptDialogWindowHooks;
  // Static so that the lambda can count without a capture; as a static is initialised just once,
  // it is also cleared by hand.
  static int shown;
  shown = 0;
  TheScriptDialogWindowHooks.show = [](DialogObjectThing*) { return ++shown, 1; };
  const struct {
    const char* setup;
    int shows;
    const char* visibility;
  } kCases[] = {
      {"", 0, "bypassed"},
      {"d.Always()", 1, "shown"},
      {"d.Reset()", 1, "shown"},
      {"d.SetPrecheck(\"pc\") function pc() return 0 end", 1, "shown"},
      {"d.SetPrecheck(\"pc\") function pc() return 1 end", 0, "bypassed"},
  };
  for (const auto& c : kCases) {
    shown = 0;
    TheAnalytics.records.clear();
    // Built by hand because exportMode must be set between parsing and running, where DialogRun
    // leaves no gap.
    ScriptRun run;
    ASSERT_TRUE(run.Parse(std::string("d = NewDialog(\"k\") d.Int(\"n\", \"N\", 0, 4, 9) ") + c.setup +
                          " r = d.Show() d.n"))
        << c.setup;
    run.interp.exportMode = 1;
    EXPECT_EQ(run.Run(), "4") << c.setup;
    EXPECT_EQ(shown, c.shows) << c.setup;
    ASSERT_FALSE(TheAnalytics.records.empty()) << c.setup;
    const Analytics::Record& rec = TheAnalytics.records.back();
    EXPECT_EQ(rec.type, "TmsDialogShow");
    ASSERT_GE(rec.fields.Count(), 3);
    EXPECT_STREQ(rec.fields.Value(1), c.visibility) << c.setup;
    // An item's value is recorded under its name with u_ in front, whether or not the dialog was
    // shown.
    EXPECT_STREQ(rec.fields.Key(2), "u_n");
    EXPECT_STREQ(rec.fields.Value(2), "4");
  }
  TheScriptDialogWindowHooks = old;
}

// Rows start at 20; an Int takes 30 and a separator 15, while hidden items and StartRadio take
// none. The height adds 10 to the next row, and a modal dialog is at least 226 high. Ten Ints give
// 20 + 300 = 320 and so 330 in both forms; a single separator gives 35 and so 45 detached but 226
// modal.
TEST(DialogThingTest, RowsAndTheClientSize) {
  ScriptRun run;
  auto layout = [&run](const std::string& items, int* nextRow) {
    DialogRun r("d = NewDialog(\"k\") " + items);
    Tab<DialogControlPlace> places;
    *nextRow = r.dialog ? LayOutDialog(*r.dialog, &places) : -1;
    return places.Count();
  };
  const struct {
    std::string items;
    int nextRow;
    int modalHeight, detachedHeight;
  } kCases[] = {
      {"", 20, 226, 30},
      {"d.Separator(\"s\", 0.5)", 35, 226, 45},
      {[] {
         std::string ten;
         for (int i = 0; i < 10; ++i) ten += "d.Int(\"i" + std::to_string(i) + "\", \"I\", 0, 1, 9) ";
         return ten;
       }(),
       320, 330, 330},
      // A paired check shares the row before it.
      {"d.Int(\"a\", \"A\", 0, 1, 9) d.Check(\"c\", \"C\", 0) d.SetPaired(\"c\", 1)", 50, 226, 60},
      {"d.Hidden(\"h\", \"v\") d.StartRadio(\"r\", \"R\")", 20, 226, 30},
  };
  for (const auto& c : kCases) {
    int next = 0;
    layout(c.items, &next);
    EXPECT_EQ(next, c.nextRow) << c.items;
    int w, h;
    DialogClientSize(next, 0, &w, &h);
    EXPECT_EQ(w, 634);
    EXPECT_EQ(h, c.modalHeight) << c.items;
    DialogClientSize(next, 1, &w, &h);
    EXPECT_EQ(w, 526);
    EXPECT_EQ(h, c.detachedHeight) << c.items;
  }
  DialogRun radios("d = NewDialog(\"k\") d.StartRadio(\"g\", \"Group\") d.Radio(\"a\", \"A\", 1) d.Radio(\"b\", \"B\", 0)"
                   " d.Int(\"n\", \"N\", 0, 1, 9) d.Check(\"c\", \"C\", 0) d.SetPaired(\"c\", 1)");
  Tab<DialogControlPlace> places;
  LayOutDialog(*radios.dialog, &places);
  int labels = 0;
  for (int i = 0; i < places.Count(); ++i) labels += places[i].part == 0;
  EXPECT_EQ(labels, 2) << "the group's label on its first radio, the Int's own; none for the paired check";
  // The check's item was added last, so its place is the last one. The radios take the rows at 20
  // and 50 and the Int the one at 80, which the check shares.
  const DialogControlPlace& check = places[places.Count() - 1];
  EXPECT_EQ(check.x, 298);
  EXPECT_EQ(check.y, 80) << "on the Int's row";
}

TEST(DialogThingTest, NumericTextIsClampedIntoItsRange) {
  const char* const previous = std::getenv("LC_ALL");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable; later it is tested for null alone, to tell an unset variable from an
  // empty one.
  const std::string kept = previous ? previous : "";
  setenv("LC_ALL", "C", 1);
  const struct {
    int kind;
    const char* text;
    double value;
    int corrections;
  } kCases[] = {
      {kDlgFloat, "12", 10, 1}, {kDlgFloat, "-1", 0, 1}, {kDlgFloat, "2.5", 2.5, 0},
      {kDlgInt, "7", 7, 0},
      // What the item cannot take whole keeps its value (4) and is said.
      {kDlgInt, "3.7", 4, 1},   {kDlgInt, "abc", 4, 1},  {kDlgFloat, "1e999", 4, 1},
      {kDlgFloat, "1,5", 4, 1},  // no decimal comma in the C locale
  };
  for (const auto& c : kCases) {
    DialogItem it;
    it.value = 4;
    it.kind = c.kind;
    it.minimum = 0;
    it.maximum = 10;
    // The result counts corrections, whether the number was clamped, as 12 to 10, or the text was
    // refused. The text 1e999 is refused as well: it overflows a double, so the item keeps 4 and
    // is not clamped to 10.
    EXPECT_EQ(ReadNumericText(&it, c.text), c.corrections) << c.text;
    EXPECT_EQ(it.value, c.value) << c.text;
  }
  if (previous)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST(DialogThingTest, BrowseTagsSettleOrStopAfterTwelvePasses) {
  ScriptRun run;
  // Declared after run, so the dialog is destroyed first, while the interpreter it points to still
  // exists.
  DialogObjectThing d(nullptr, &run.interp, "k", "", 0);
  TmsHold list(NewListThing(&run.interp, 0));
  auto* tags = static_cast<ListThing*>(list.get());
  tags->AddKeyed("<A>", NewStringThing(&run.interp, "<B>/a", 0));
  tags->AddKeyed("<B>", NewStringThing(&run.interp, "/root", 0));
  tags->AddKeyed("<SELF>", NewStringThing(&run.interp, "x<SELF>", 0));
  const struct {
    const char* path;
    const char* expanded;
  } kCases[] = {
      {"", ""},
      {"<A>/file.txt", "/root/a/file.txt"},  // a value naming a later key is expanded too
      {"/plain", "/plain"},
      {"<SELF>", "xxxxxxxxxxxx<SELF>"},     // one more x each pass, twelve passes
  };
  for (const auto& c : kCases) {
    Str path(c.path);
    // The path is rewritten in place: the value of A names B, whose value is /root, so the first
    // part becomes /root/a. The pass limit is what ends the SELF case, whose value contains its
    // own key.
    d.ExpandBrowseTags(tags, &path, 0);
    EXPECT_STREQ(path.Text(), c.expanded) << c.path;
  }
}

}  // namespace
