// Elements by number, name and lists of numbers, and the name
// preconditions, against the fake listener's scene.
#include "assistant/procs/lookups.h"

#include <cmath>
#include <limits>

#include "assistant/procs/tests/linkprocs.h"

namespace {

// The names are picked to collide: Object02 is a camera with an object's name, and tracker7 and
// Tracker7 differ only in case, so the tests can tell a search by kind from one by name alone.
class Lookups : public LinkProcs {
 protected:
  void SetUp() override {
    LinkProcs::SetUp();
    scene.AddCamera("Camera01", 101);
    scene.Add("OBJ", "Object01", 102);
    scene.AddCamera("Object02", 103);
    scene.Add("TRK", "Tracker4", 204);
    scene.Add("TRK", "Tracker2", 202);
    scene.Add("TRK", "tracker7", 207);
    scene.Add("TRK", "Tracker7", 208);
    scene.Add("MESH", "Box02", 302);
  }
};

// The name each number forms is what goes out.
TEST_F(Lookups, NumbersFormTheNamesOfTheirKind) {
  // Cameras, meshes and objects get at least two digits, so 3 gives Camera03 and 123 stays whole
  // as Camera123. Lights, trackers, notes and phases take the number as it is, so 3 gives Tracker3
  // and -1 gives Light-1.
  const struct {
    RCLProc proc;
    const char* first;
    double number;
    const char* sent;
  } kCases[] = {
      {CMbynum, "camera", 3, "\"Camera03\" \"CAM\""},     {CMbynum, "camera", 12, "\"Camera12\" \"CAM\""},
      {CMbynum, "camera", 123, "\"Camera123\" \"CAM\""},  {CMbynum, "camera", 0, "\"Camera00\" \"CAM\""},
      {LTbynum, "light", -1, "\"Light-1\" \"LIGHT\""},    {MEbynum, "Box", 2, "\"Box02\" \"MESH\""},
      {TKbynum, "tracker", 3, "\"Tracker3\" \"TRK\""},    {NTbynum, "note", 3, "\"Note3\" \"NOTE\""},
      {OBbynum, "object", 2, "\"Object02\" \"OBJ\""},     {PHbynum, "phase", 9, "\"Phase9\" \"PHASE\""},
  };
  for (const auto& c : kCases) {
    Call(c.proc, {W(c.first), N(c.number)});
    const Lines sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent[0].find(std::string(c.sent) + " FINDIDXBYNAME2"), std::string::npos) << sent[0];
    // The session is ended and its lines are read away, so that the first line seen in the next
    // round belongs to the next case.
    w.TidySession();
    Sent();
  }
}

TEST_F(Lookups, FoundElementsBecomeTheirAtomsAndMissingOnesTheKindsError) {
  EXPECT_EQ(Call(MEbynum, {W("Box"), N(2)}), Id("mesh", 302));
  // Object02 was added as a camera, so the answer is a camera's atom with number 103 although the
  // question was for an object.
  EXPECT_EQ(Call(OBbynum, {W("object"), N(2)}), Id("camera", 103)) << "cameras and objects alike";
  EXPECT_EQ(Call(LTbynum, {W("light"), N(-1)}), "can't find a light with this number");
  EXPECT_EQ(Call(TKbyname, {W("tracker7")}), Id("tracker", 207)) << "the lower row of two alike";
  EXPECT_EQ(Call(TKbyname, {W("TRACKER4")}), Id("tracker", 204));
  // By name the two kinds are kept apart: Camera01 is in the scene but is no object, and Object01
  // is no camera, so both lookups fail.
  EXPECT_EQ(Call(MOBbynam, {W("Camera01")}), "can't find an object with this name");
  EXPECT_EQ(Call(CMbynam, {W("Object01")}), "can't find an object with this name");
  EXPECT_EQ(Call(MOBbynam, {W("Object01")}), Id("object", 102));
  EXPECT_EQ(Call(PSbyname, {W("prepset"), W("Sunny")}), "can't find a prepset with this name");
}

// Refused before anything goes, so the lock state stays as it was.
TEST_F(Lookups, NumbersThatAreNotIntegersAreRefusedUnsent) {
  // The values are a fraction, 2 to the 32nd (which would wrap to 0 in 32 bits), one less than the
  // smallest 32-bit int, and two that are no finite number.
  const double kNotIntegers[] = {2.5, 4294967296.0, -2147483649.0, std::nan(""),
                                 std::numeric_limits<double>::infinity()};
  for (double x : kNotIntegers) {
    EXPECT_EQ(Call(CMbynum, {W("camera"), N(x)}), "camera number must be an integer") << x;
    EXPECT_EQ(Call(OBbynum, {W("object"), N(x)}), "object number must be an integer") << x;
  }
  EXPECT_EQ(Call(MEbynum, {W("Box"), N(0.5)}), "mesh number must be an integer");
  w.TidySession();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(w.face->lockState, Unlocked);
}

// A fraction is truncated and still looked up; a number with no integer
// to name is only reported.
TEST_F(Lookups, ANumberListKeepsWhatItFindsAndNotesTheRest) {
  const double nan = std::nan("");
  // 4 finds 204, 2.5 is noted and cut to 2, which finds 202, 99 is looked up and missed, NaN and
  // 1e10 are noted without a lookup, and the second 4 finds 204 again, so duplicates stay and the
  // order is the list's.
  EXPECT_EQ(Call(TKnumlis, {W("trackers"), L({N(4), N(2.5), N(99), N(nan), N(1e10), N(4)})}),
            "(" + Id("tracker", 204) + ", " + Id("tracker", 202) + ", " + Id("tracker", 204) + ")");
  EXPECT_EQ(Notes(), (std::vector<std::string>{"tracker numbers must be integers", "couldn't find a tracker by numbers",
                                               "tracker numbers must be integers", "tracker numbers must be integers"}));
  const Lines sent = Sent();
  EXPECT_TRUE(AnyHas(sent, "\"Tracker2\" \"TRK\" FINDIDXBYNAME2"));
  // This is the name that would go out if an unrepresentable number were converted anyway and came
  // out as the smallest int.
  EXPECT_FALSE(AnyHas(sent, "\"Tracker-2147483648\""));
  EXPECT_FALSE(AnyHas(sent, "\"Tracker10000000000\""));
  EXPECT_EQ(Call(NTnumlis, {W("notes"), N(3)}), "()") << "a single number is no list";
  EXPECT_EQ(Call(LTnumlis, {W("lights"), L({})}), "()");
  EXPECT_TRUE(Notes().empty());
}

TEST_F(Lookups, WithoutALinkEveryLookupSaysSoAndEveryPreconditionIsFalse) {
  w.face->CloseLink();
  EXPECT_EQ(Call(CMbynum, {W("camera"), N(1)}), "No Quillmere instance available");
  EXPECT_EQ(Call(TKbyname, {W("Tracker4")}), "No Quillmere instance available");
  EXPECT_EQ(Call(TKnumlis, {W("trackers"), L({N(4)})}), "No Quillmere instance available");
  RCLXTree* candidate = L({W("Tracker4")});
  // A precondition has no way to answer in words, so a closed link gives plain 0. It is called
  // directly here, which is why the test releases the list itself.
  EXPECT_EQ(TKchknamPC(nullptr, candidate, &w), 0);
  RCLXTree::Release(candidate);
}

TEST_F(Lookups, APreconditionNeedsTheLockAndAnElementOfTheName) {
  RCLXTree* found = L({W("tracker4")});
  RCLXTree* missing = L({W("Tracker99")});
  // The name matches without regard to case: tracker4 finds Tracker4.
  EXPECT_EQ(TKchknamPC(nullptr, found, &w), 1);
  EXPECT_EQ(TKchknamPC(nullptr, missing, &w), 0);
  EXPECT_EQ(CMchknamPC(nullptr, found, &w), 0) << "a tracker's name is no camera's";
  // The earlier calls' session is closed and its lines are read away, so the next precondition has
  // to ask for the lock afresh.
  w.TidySession();
  Sent();
  scene.softLock = 0;  // the main program stays busy
  EXPECT_EQ(TKchknamPC(nullptr, found, &w), 0);
  // The lock is asked for twice and then given up. No name lookup follows, since nothing may be
  // asked without the lock.
  EXPECT_EQ(Sent(), (Lines{"SOFTLOCK", "SOFTLOCK"}));
  RCLXTree::Release(found);
  RCLXTree::Release(missing);
}

// Replies that never come read as empty ones; the next call finds the
// link gone.
TEST_F(Lookups, ALinkLostPartWayGivesWhatEmptyRepliesGive) {
  main.Hang();
  const std::string first = Call(TKbyname, {W("Tracker4")});
  // Either answer is right, depending on when the loss is noticed: an empty reply reads as number
  // 0, and a link already known to be lost gives the message.
  EXPECT_TRUE(first == Id("tracker", 0) || first == "No Quillmere instance available") << first;
  EXPECT_EQ(Call(TKbyname, {W("Tracker4")}), "No Quillmere instance available");
}

}  // namespace
