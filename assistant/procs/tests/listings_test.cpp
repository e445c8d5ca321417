// Listings, selections, deletions, trackers, preparation sets, creation and
// preferences against the fake listener's scene.
#include "assistant/procs/listings.h"

#include <cmath>

#include "assistant/procs/objectprocs.h"
#include "assistant/procs/prefprocs.h"
#include "assistant/procs/prepprocs.h"
#include "assistant/procs/sceneproctable.h"
#include "assistant/procs/tests/linkprocs.h"
#include "assistant/procs/trackerprocs.h"

namespace {

// The five OBJ rows alternate cameras and objects, so a listing that filters one kind must skip
// rows between its hits. Row numbers count from 0 and differ from ids: row 0 is camera 11, row 1
// is object 12. Tests below answer with row numbers and expect ids.
class Listings : public LinkProcs {
 protected:
  void SetUp() override {
    // The base fixture must run first: it connects the world, lets the scene serve the listener
    // and files the type tags that the procedures look up.
    LinkProcs::SetUp();
    scene.AddCamera("Camera01", 11);
    scene.Add("OBJ", "Object01", 12);
    scene.AddCamera("Camera02", 13);
    scene.Add("OBJ", "Object02", 14);
    scene.AddCamera("Camera03", 15);
  }
  // Counts occurrences, not lines, since one sent line can batch many commands. The search resumes
  // one character after each hit, and a part also matches inside longer words: "BEGIN" would count
  // "BEGINP" too.
  static int Count(const Lines& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines)
      for (size_t at = l.find(part); at != std::string::npos; at = l.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(Listings, CamerasAndMovingObjectsSplitTheObjectsInRowOrder) {
  EXPECT_EQ(Call(OBallcam, {}), "(" + Id("camera", 11) + ", " + Id("camera", 13) + ", " + Id("camera", 15) + ")");
  EXPECT_EQ(Call(OBallmob, {}), "(" + Id("object", 12) + ", " + Id("object", 14) + ")");
  EXPECT_EQ(Call(OBallobj, {}), "(" + Id("camera", 11) + ", " + Id("object", 12) + ", " + Id("camera", 13) + ", " +
                                    Id("object", 14) + ", " + Id("camera", 15) + ")");
  // The count, then one line per stage of reads, not one per row.
  Sent();
  // The lines of the three listings above were just dropped, so the three counted here belong to
  // this call alone. Reading five rows one by one would send more.
  Call(OBallobj, {});
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(Listings, AThousandRowsALine) {
  // Ids run from 1000 to 3499, so the last child, at index 2499, must be 1000 + 2499 = 3499. That
  // catches a batch that is lost or put in the wrong order.
  for (int i = 0; i < 2500; ++i) scene.Add("TRK", "T" + std::to_string(i), 1000 + i);
  RCLXTree* all = Run(TKtrkscn, {});
  ASSERT_EQ(all->Count(), 2500);
  EXPECT_EQ(Text(all->Child(2499)), Id("tracker", 3499));
  RCLXTree::Release(all);
  const Lines sent = Sent();
  ASSERT_EQ(sent.size(), 4u) << "the count and three lines of ids";
  EXPECT_EQ(Count({sent[1]}, "GETTMSATTRvar"), 1000);
  EXPECT_EQ(Count({sent[3]}, "GETTMSATTRvar"), 500);
}

TEST_F(Listings, TheOneSelectedTrackerMustBeOne) {
  scene.Add("TRK", "Tracker1", 21);
  // Both sides of one are refused with the same message: none selected and more than one. The
  // scene really holds one tracker, so only the answered count can cause the refusal.
  for (const char* count : {"0 ", "2 "}) {
    scene.Answer("NUMSELTRK", 0, count);
    EXPECT_EQ(Call(TKseltrk, {}), "there must be exactly one selected tracker") << count;
  }
  scene.Answer("NUMSELTRK", 0, "1 ");
  // The answer is a row number, not an id: row 0 of the TRK table is the tracker with id 21.
  scene.Answer("NTHSELTRK1", 1, "0 ");
  EXPECT_EQ(Call(TKseltrk, {}), Id("tracker", 21));
  // Listing all selected trackers has no such demand, so a count of zero gives an empty list
  // instead of an error.
  scene.Answer("NUMSELTRK", 0, "0 ");
  EXPECT_EQ(Call(TKallsel, {}), "()");
}

TEST_F(Listings, MeshesOfAKindByItsPlural) {
  TypeTag("lidar", "MESH");
  RAtomList body;
  // The singular is found through a rule "the singular of lidars" whose value is the type "lidar".
  // No such rule is made for "gizmos", which is why the last call below fails.
  for (const char* word : {"the", "singular", "of"}) body.Add(w.NewWord(word));
  body.Add(w.NewNonTerm("lidars"));
  w.NewRule(w.NewNonTerm("nonterminal"), body, Stock(kStockLLgetval))->SetAuxiliary(Leaf(w.NewNonTerm("lidar")));
  scene.Add("MESH", "Box", 31);
  scene.Add("MESH", "Scan", 32);
  // The kind is answered with a capital, "Lidar", yet the element must come back under the type
  // "lidar". Box has no kind set and stays a plain mesh.
  scene.tables["MESH"][1].attrs["kind"] = "\"STR\" \"Lidar\" ";
  EXPECT_EQ(Call(MEallmsh, {W("all"), W("meshes")}), "(" + Id("mesh", 31) + ", " + Id("lidar", 32) + ")");
  EXPECT_EQ(Call(MEallmsh, {W("all"), W("lidars")}), "(" + Id("lidar", 32) + ")");
  EXPECT_EQ(Call(MEallmsh, {W("all"), W("gizmos")}), "can't find singular form of this type");
}

TEST_F(Listings, DeletionsOfOneEventAreOneChange) {
  scene.Add("TRK", "Tracker1", 21);
  scene.Add("TRK", "Tracker2", 22);
  EXPECT_EQ(Call(TKdelete, {W("delete"), A(Element("tracker", 21))}), "");
  // Tidying ends the event and sends the open change. A single deletion names the change after the
  // element; without this call it would be counted with the two that follow.
  w.TidySession();
  EXPECT_TRUE(AnyHas(Sent(), "\"Parlune: Deleted " + Id("tracker", 21) + "\" ACCEPT1 RELOADALL REDRAW"));
  Call(TKdelete, {W("delete"), A(Element("tracker", 21))});
  // This deletion goes through another procedure, and still joins the change the first one opened:
  // two DELETETMS2, one BEGIN, and a name that gives the number of operations.
  Call(MEdelete, {W("delete"), A(Element("tracker", 22))});
  w.TidySession();
  const Lines sent = Sent();
  EXPECT_TRUE(AnyHas(sent, "\"Parlune: 2 operations\" ACCEPT1"));
  EXPECT_EQ(Count(sent, "DELETETMS2"), 2);
  EXPECT_EQ(Count(sent, "BEGIN"), 1);
}

TEST_F(Listings, WhatNamesNoElementIsNotDeleted) {
  TypeTag("gizmo", "");
  // These atoms fail for different reasons, among them a plain word and the scene itself, which
  // has a type tag but is no element to delete. The check after the loop shows that refusal comes
  // before anything is sent.
  for (RCLAtom* a : {Stock(kStockNothing), Element("gizmo", 3), Element("scene", 0), w.NewWord("it")})
    EXPECT_EQ(Call(OBdelete, {W("delete"), A(a)}), "can't delete that") << a->Text();
  EXPECT_EQ(Call(OBdelete, {W("delete")}), "can't delete that");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Listings, TheOnlyCameraIsRefusedUnsent) {
  // Keeps rows 0 and 1, camera 11 and object 12, so that camera 11 is the only one left.
  scene.tables["OBJ"].erase(scene.tables["OBJ"].begin() + 2, scene.tables["OBJ"].end());
  EXPECT_EQ(Call(OBdelete, {W("delete"), A(Element("camera", 11))}), "The last camera can not be deleted");
  EXPECT_FALSE(AnyHas(Sent(), "DELETETMS2"));
  // The refusal above must come from the procedure's own look at the scene, as no DELETETMS2 was
  // sent. The object next to the camera is still deletable, so the guard concerns cameras and not
  // the last rows of the table.
  scene.Answer("DELETETMS2", 2, "1 ");
  EXPECT_EQ(Call(TKdelete, {W("delete"), A(Element("object", 12))}), "");
  EXPECT_TRUE(AnyHas(Sent(), "\"12\" \"OBJ\" FINDTMSBYUID2 DELETETMS2")) << "the object's answer is read at once";
}

TEST_F(Listings, TrackersOfAnObjectAndFlashing) {
  // With a count of zero the procedure must stop there; asking for the first tracker would show up
  // as NTHTRACKER2 in the lines.
  scene.Answer("NUMTRACKER1", 1, "0 ");
  EXPECT_EQ(Call(TKtrkobj, {W("trackers"), W("of"), W("the"), A(Element("camera", 11))}), "()");
  EXPECT_FALSE(AnyHas(Sent(), "NTHTRACKER2"));
  EXPECT_EQ(Call(TKtrkobj, {W("trackers"), W("of"), W("the"), A(Element("camera", 99))}), "not a valid object");
  // Ends the event and drops its lines, so the exact comparison below sees the flash and nothing
  // left by the earlier calls.
  w.TidySession();
  Sent();
  EXPECT_EQ(Call(TKflash2, {W("flash"), L({})}), "");
  EXPECT_EQ(Sent(), (Lines{"LOCK -1 FLASHTRACKER1 FLASHTRACKERS REDRAW"}));  // the lock stays to the line's end
  EXPECT_EQ(Call(PHcreate, {}), "Sorry, not implemented");
}

TEST_F(Listings, MembersOfAnObjectKeepTheirOrderAndOthersAreNotAsked) {
  scene.Add("MESH", "Box", 31);
  scene.Add("MESH", "Ball", 32);
  // The owner is answered as a row number: row 1 of OBJ is object 12, the owner asked about below.
  scene.tables["MESH"][0].attrs["obj"] = "\"OBJ\" 1 ";
  scene.tables["MESH"][1].attrs["obj"] = "\"OBJ\" 1 ";
  // The ids are given as 32, 5, 31, the reverse of the table's order for the meshes. The result
  // 32, 31 therefore proves that the list's order is kept, not the scene's.
  RCLXTree* list = L({A(Element("mesh", 32)), A(Element("note", 5)), A(Element("mesh", 31))});
  RCLXTree* owner = A(Element("object", 12));
  EXPECT_EQ(Call(MEmshobj, {list, W("of"), owner}), "(" + Id("mesh", 32) + ", " + Id("mesh", 31) + ")");
  // The note is passed over by its type alone: its id never reaches the main program.
  EXPECT_FALSE(AnyHas(Sent(), "\"5\""));
}

TEST_F(Listings, ClearingTheSelectionTwiceIsOneChange) {
  // No tidying between the two calls, so both fall in one event and go out on one line under one
  // BEGIN.
  Call(QLclearsel, {});
  Call(QLclearsel, {});
  w.TidySession();
  const Lines sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "LOCK BEGIN CLEARSELECTION CLEARSELECTION \"Parlune: 2 operations\" ACCEPT1 RELOADALL REDRAW");
}

TEST_F(Listings, ACreatedPrepSetCancelsOnlyTheChangeItOpened) {
  // No change is open yet, so the procedure opens its own. Camera 99 is not in the scene, and the
  // failure must take that change back.
  EXPECT_EQ(Call(PScreate, {W("new"), A(Element("camera", 99))}), "base camera is not valid");
  Lines sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // A search from position 0 that must match at 0 is a test for how the line starts; the rest of
  // it is left open.
  EXPECT_EQ(sent[0].rfind("LOCK BEGIN ", 0), 0u) << sent[0];
  EXPECT_EQ(sent[1], "CANCEL REDRAW");
  // Cancelling ends the change but not the lock, which stays for the rest of the event.
  EXPECT_EQ(w.face->lockState, Locked);
  // Now a change with a name is already open before the call. The same failure must leave it open
  // and keep its name, since cancelling would also undo earlier work that the call did not do.
  w.face->Begin();
  w.face->AddUndo("Earlier");
  EXPECT_EQ(Call(PScreate, {W("new"), A(Element("camera", 99))}), "base camera is not valid");
  EXPECT_FALSE(AnyHas(Sent(), "CANCEL"));
  EXPECT_EQ(w.face->changeNames, (std::vector<std::string>{"Earlier"}));
}

TEST_F(Listings, TheActivePrepSetIsTheFirstRoundingToNonZero) {
  scene.tables["OBJ"][0].attrs["shot"] = "\"SHOT\" 0 ";
  for (const char* active : {"0.4", "0.6"}) {
    // The table's size is read before the row is added, so the ids are 40 for the first set and 41
    // for the second. Add returns the row number, used to set the attributes.
    const int row = scene.Add("STOREPREP", std::string("Set") + active, 40 + static_cast<int>(scene.tables["STOREPREP"].size()));
    scene.tables["STOREPREP"][static_cast<size_t>(row)].attrs["shot"] = "\"SHOT\" 0 ";
    scene.tables["STOREPREP"][static_cast<size_t>(row)].attrs["active"] = std::string("\"DBL\" ") + active + " ";
  }
  // 0.4 rounds to 0 and 0.6 to 1, so the first set is passed over and 41 is the active one. Both
  // carry shot 0, as camera 11 does, and so both are listed for it.
  EXPECT_EQ(Call(PSactive, {A(Element("camera", 11))}), Id("prepset", 41));
  EXPECT_EQ(Call(PSshotpreps, {W("sets"), W("of"), A(Element("camera", 11))}),
            "(" + Id("prepset", 40) + ", " + Id("prepset", 41) + ")");
  // Camera 13 was given no shot attribute, so its index cannot be read and the search for sets
  // never gets a shot to match.
  EXPECT_EQ(Call(PSactive, {A(Element("camera", 13))}), "couldn't get shot index of camera");
}

TEST_F(Listings, CreationNeedsAKindThatTakesNoNumber) {
  EXPECT_EQ(Call(QMcreate, {W("new"), W("a"), A(w.NewNonTerm("tracker"))}), "can't create this kind here");
  EXPECT_EQ(Call(QMcreate, {W("new"), W("a"), A(w.NewNonTerm("gizmo"))}), "No tamsel string for this object type");
  EXPECT_TRUE(Sent().empty());
  // Stands in for the creating command: it takes one argument off the stack, adds a row with id 33
  // and answers that row's number. The procedure must turn the row number into the element's id.
  scene.words["CREATENEWTMSvar"] = [this](std::vector<std::string>& stack) {
    stack.pop_back();
    return std::to_string(scene.Add("MESH", "Mesh01", 33)) + " ";
  };
  EXPECT_EQ(Call(QMcreate, {W("new"), W("a"), A(w.NewNonTerm("mesh"))}), Id("mesh", 33));
  // The change is still open here, as nothing has tidied the session; that is why its name can be
  // read.
  EXPECT_EQ(w.face->changeNames, (std::vector<std::string>{"Create a mesh"}));
}

TEST_F(Listings, ZeroWeightedTrackersAndFlashingOne) {
  scene.Add("TRK", "Tracker1", 21);
  scene.Add("TRK", "Tracker2", 22);
  scene.Add("TRK", "Tracker3", 23);
  scene.tables["TRK"][0].attrs["isZWT"] = "\"DBL\" 1.000000000000000e+00 ";
  scene.tables["TRK"][1].attrs["isZWT"] = "\"DBL\" 0.000000000000000e+00 ";
  // 1.9 counts as set just as 1 does, so the flag must not be compared with exactly 1.
  scene.tables["TRK"][2].attrs["isZWT"] = "\"DBL\" 1.900000000000000e+00 ";
  EXPECT_EQ(Call(TKzwtscn, {}), "(" + Id("tracker", 21) + ", " + Id("tracker", 23) + ")");
  w.TidySession();
  Sent();
  EXPECT_EQ(Call(TKflash1, {W("flash"), A(Element("tracker", 22))}), "");
  // The same line as for flashing an empty list, with the lookup of tracker 22 by id and tag put
  // between the opening -1 call and the closing FLASHTRACKERS.
  EXPECT_EQ(Sent(), (Lines{"LOCK -1 FLASHTRACKER1 \"22\" \"TRK\" FINDTMSBYUID2 POP1 FLASHTRACKER1 FLASHTRACKERS REDRAW"}));
}

TEST_F(Listings, TheOneSelectedPhaseIsACopyOfTheOnlyOne) {
  scene.Add("PHASE", "Phase1", 51);
  scene.Add("PHASE", "Phase2", 52);
  scene.tables["PHASE"][1].attrs["isSelected"] = "\"DBL\" 1.000000000000000e+00 ";
  EXPECT_EQ(Call(PHselphs, {}), Id("phase", 52));
  // With both phases selected the choice is no longer unique, and the procedure refuses instead of
  // taking the first.
  scene.tables["PHASE"][0].attrs["isSelected"] = "\"DBL\" 1.000000000000000e+00 ";
  EXPECT_EQ(Call(PHselphs, {}), "there must be exactly one selected phase");
  // A closed link must give its own message: a failed read is not the same as finding no phase
  // selected. This comes last because the link is gone afterwards.
  w.face->CloseLink();
  EXPECT_EQ(Call(PHselphs, {}), "couldn't get selected phases");
}

TEST_F(Listings, TheActiveObjectAndAnyElementsName) {
  // The answer is row 1, object 12. The -1 answered further down names no row and must end in an
  // error, not in an index into the table.
  scene.Answer("ACTIVEOBJ", 0, "1 ");
  EXPECT_EQ(Call(OBactv, {}), Id("object", 12));
  scene.Answer("ACTIVEOBJ", 0, "-1 ");
  EXPECT_EQ(Call(OBactv, {}), "can't find this object");
  scene.tables["OBJ"][0].attrs["nm"] = "\"STR\" \"Main camera\" ";
  // With speech off the spoken text can be read from the show list, which is emptied first so that
  // the count of two covers just these calls.
  w.speechOn = 0;
  w.showList.Clear();
  EXPECT_EQ(Call(QMsayany, {W("say"), A(Element("camera", 11))}), "");
  EXPECT_EQ(Call(QMsayany, {W("say"), A(Element("camera", 13))}), "") << "no name: the atom's text";
  ASSERT_EQ(w.showList.Count(), 2);
  EXPECT_STREQ(w.showList.Text(0), "Main camera");
  EXPECT_EQ(w.showList.Text(1), Id("camera", 13));
  EXPECT_EQ(Call(SCNscn, {}), "scene");
}

// Every scene procedure, connected to a main program that answers
// nonsense, with arguments of every awkward shape and with rules of
// several heads: none may crash or lose the link, and every node comes
// back.
TEST_F(Listings, AnyArgumentsWhileConnected) {
  // Each attribute read now empties the whole stack and answers a string, another string, a bare
  // word and a fraction, so types, number and order of the values are all unexpected.
  scene.words["GETTMSATTRvar"] = [](std::vector<std::string>& stack) {
    stack.clear();
    return std::string("\"TRK\" \"x\" BADARG 1.5 ");
  };
  RCLAtom* shapes[] = {nullptr,           w.NewWord("meshes"),  Stock(kStockNothing), w.NewNumber(std::nan("")),
                       w.NewNonTerm("tracker"), Element("camera", 11), Element("mesh", 3)};
  // The same atoms serve every call, while each call's tree is released after use, so they are
  // held through the keeper. The null entry has nothing to hold.
  for (RCLAtom* a : shapes)
    if (a) keep(a);
  RCLRule* rules[] = {nullptr, Head("add _object to _transform _number _applymode meshes", "OBapplyxf"),
                      Head("open _aspectpreset _pair", "QMFaddstereo")};
  int n = 0;
  const RCLProcEntry* procs = SceneProcEntries(&n);
  auto pass = [&] {
    for (int p = 0; p < n; ++p) {
      // A declaration keeps the rules it makes, and their values.
      if (std::string(procs[p].name) == "QLprefdef") continue;
      for (RCLRule* rule : rules) {
        for (int count = 0; count <= 10; count += 2) {
          // Shapes 0 to 6 fill all arguments with one kind; shape 7 mixes them. Ten mixed
          // arguments take kinds 0 to 6 and then 0, 1, 2.
          for (int shape = 0; shape < 8; ++shape) {
            auto* call = new RCLXTree(kXList);
            for (int i = 0; i < count; ++i) {
              const int k = shape < 7 ? shape : i % 7;
              // Kind 0 becomes a list holding a word and a null child, so the null entry of the
              // shapes is never made into a leaf.
              call->Append(k == 0 ? Node(kXList, nullptr, {Leaf(w.NewWord("a")), nullptr}) : Leaf(shapes[k]));
            }
            RCLXTree::Release(procs[p].function(rule, call, nullptr, &w));
            RCLXTree::Release(call);
            // Closes whatever the call opened, so each combination starts from a fresh event.
            w.TidySession();
            // A failed ASSERT returns from the lambda only: the rest of that pass is skipped, but
            // the test goes on after it.
            ASSERT_TRUE(w.face->IsOpen()) << procs[p].name;
          }
        }
      }
    }
  };
  pass();
  // The first pass may leave the context's bindings of imported meshes;
  // a second one leaves no more.
  const int64_t nodes = RCLXTree::LiveNodes();
  // Atoms are counted as well as nodes, since a leaked atom would not show in the number of live
  // nodes.
  const int atoms = w.dict->Count();
  pass();
  EXPECT_EQ(RCLXTree::LiveNodes(), nodes);
  EXPECT_EQ(w.dict->Count(), atoms);
}

// Each test starts with one declared number preference, "undo levels", and the two rules its
// declaration made.
class Preferences : public LinkProcs {
 protected:
  // "define the <words> preference of type <type> as <tamsel>" in nine
  // arguments, or ten with "readonly" at 7.
  RCLXTree* Define(const char* words, const char* type, const char* tamsel, bool readOnly) {
    // The preference's words travel as one list argument, so names of any number of words leave
    // the positions after it unchanged.
    RCLXTree* list = L({});
    std::istringstream in(words);
    std::string s;
    while (in >> s) list->Append(W(s.c_str()));
    if (readOnly)
      return Run(QLprefdef, {W("define"), W("the"), list, W("preference"), W("of"), A(w.NewNonTerm(type)), W("is"),
                             W("readonly"), W("as"), S(tamsel)});
    // "readonly" at 7 of nine arguments counts for nothing.
    return Run(QLprefdef, {W("define"), W("the"), list, W("preference"), W("of"), A(w.NewNonTerm(type)), W("is"),
                           W("readonly"), S(tamsel)});
  }
  void SetUp() override {
    LinkProcs::SetUp();
    RCLXTree* made = Define("undo levels", "number", "undoLevels", false);
    ASSERT_EQ(made->Count(), 2);
    // The result lists the reading rule first and the setting rule second, each by an atom that
    // finds it in the rule table. The rules stay in use after the list is released.
    getter = w.rules->FindRule(made->Child(0)->Atom());
    setter = w.rules->FindRule(made->Child(1)->Atom());
    RCLXTree::Release(made);
  }
  // The value is the seventh argument, at index 6; the words before it only fill their places in
  // the sentence.
  std::string Set(RCLRule* rule, RCLXTree* value) {
    return Call(QLsetpref, {W("set"), W("the"), W("undo"), W("levels"), W("preference"), W("to"), value}, rule);
  }
  RCLRule* getter = nullptr;
  RCLRule* setter = nullptr;
};

TEST_F(Preferences, ADeclarationMakesTwoRulesUnlessReadOnly) {
  RCLXTree* made = Define("safe mode", "number", "safeMode", true);
  EXPECT_EQ(made->Count(), 1);
  RCLXTree::Release(made);
}

TEST_F(Preferences, SettingsOfOneEventShareAPreferenceChangeThatAReadCloses) {
  EXPECT_EQ(Set(setter, N(2)), "");
  EXPECT_EQ(Set(setter, N(3)), "");
  // No arguments are passed, so the rule alone tells which preference to read. The read must first
  // close the open change, or it would ask before the two settings were accepted.
  EXPECT_EQ(Call(QLgetpref, {}, getter), "0.0000000000000000e+00");
  const Lines sent = Sent();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0],
            "LOCK BEGINP 2.000000000000000e+00 \"DBL\" \"undoLevels\" \"PREF\" SETTMSATTRvar "
            "3.000000000000000e+00 \"DBL\" \"undoLevels\" \"PREF\" SETTMSATTRvar ACCEPTP REDRAW");
  EXPECT_TRUE(AnyHas(sent, "\"undoLevels\" \"PREF\" GETTMSATTRvar"));
}

TEST_F(Preferences, ValuesMustBeOfTheReadingRulesType) {
  // A string for a number preference is refused before anything is sent, so no change is opened
  // either.
  EXPECT_EQ(Set(setter, S("many")), "value isn't the required type");
  EXPECT_TRUE(Sent().empty());
  RCLXTree* made = Define("sky colour", "vector", "skyColour", false);
  RCLRule* vectorSetter = w.rules->FindRule(made->Child(1)->Atom());
  RCLXTree::Release(made);
  // Only two of the three components are given; the line expected below carries 1, 2 and a zero
  // for the missing third.
  RCLAtom* two = keep(w.NewAtom("[1,2]", w.NewNameSpace("vector")));
  EXPECT_EQ(Call(QLsetpref, {W("set"), W("the"), W("sky"), W("colour"), W("preference"), W("to"), A(two)}, vectorSetter),
            "");
  // Settings wait in the open change, so the event must end before the line can be looked for.
  w.TidySession();
  EXPECT_TRUE(AnyHas(Sent(), "1.000000000000000e+00 2.000000000000000e+00 0.000000000000000e+00 \"VEC\" \"skyColour\""));
}

}  // namespace
