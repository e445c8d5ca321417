// The shipped rules' sentences that act on the main program: typed as a
// user types them, each reaches its procedure and sends its words.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/rcllog.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"
#include "assistant/procs/tests/linkprocs.h"

namespace {

class HouseSentences : public LinkProcs {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.LoadXML(QM_GROUND_RULES));
    LinkProcs::SetUp();
    scene.AddCamera("Camera01", 11);
    scene.Add("TRK", "Tracker4", 24);
    scene.Answer("SAVEFILENOW", 0, "1 ");
    scene.Answer("SAVEIFCHANGED", 0, "1 ");
    scene.Answer("OPENQMF1", 1, "1 ");
    scene.Answer("READOBJ2", 2, "-1 ");
    scene.Answer("NEWSTEREO3", 3, "1 ");
    w.speechOn = 0;
  }
  Lines Typed(const char* sentence) {
    Sent();
    w.ProcessHot(new HotLine(kHotTyped, sentence, 0, nullptr));
    return Sent();
  }
  // Types the sentence and checks its answer (the last line; with alone,
  // the only one): the wanted text, or its start when that ends in "...".
  // The request lines it sent go to sent.
  void ExpectAnswer(const std::string& typed, const std::string& want, bool alone = true, Lines* sent = nullptr) {
    ClearChatLines();
    const Lines requests = Typed(typed.c_str());
    if (sent) *sent = requests;
    const std::vector<std::string> lines = ConversationLines();
    if (alone) {
      ASSERT_EQ(lines.size(), 2u) << typed << testing::PrintToString(lines);
    }
    ASSERT_GE(lines.size(), 2u) << typed << testing::PrintToString(lines);
    std::string said = lines.back().substr(lines.back().find(": ") + 2);
    if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0) said = said.substr(0, want.size() - 3) + "...";
    EXPECT_EQ(said, want) << typed;
  }
  // A sentence and its answer, as ExpectAnswer takes them.
  struct Asked {
    const char* typed;
    const char* said;  // the answer, or its start when it ends in "..."
  };
  template <size_t N>
  void ExpectAnswers(const Asked (&cases)[N]) {
    for (const Asked& c : cases) ExpectAnswer(c.typed, c.said);
  }
};

TEST_F(HouseSentences, TypedSentencesReachTheirProcedures) {
  const struct {
    const char* typed;
    const char* sent;
  } kCases[] = {
      {"save the scene as `/tmp/shots/new.qmf`", "\"/tmp/shots/new.qmf\" SETQMFFILENAME1 SAVEFILENOW"},
      {"open `/tmp/a.qmf`", "\"/tmp/a.qmf\" OPENQMF1"},
      {"mark scene changed", "MARKCHANGED"},
      {"delete tracker 4", "\"Parlune: Deleted tracker                    24\" ACCEPT1"},
      {"delete tracker4", "\"24\" \"TRK\" FINDTMSBYUID2 DELETETMS2"},
      {"import the mesh `/m/box.obj`", "\"/m/box.obj\" -1 READOBJ2"},
      {"clear the selection", "CLEARSELECTION"},
      {"switch to camera01", "0 SETACTIVEOBJ1"},
      {"open the stereo shots `/l.mov` and `/r.mov`", "\"/l.mov\" \"/r.mov\" 0.000000000000000e+00 NEWSTEREO3"},
      {"say camera01", "\"nm\" \"11\" \"OBJ\" FINDTMSBYUID2 GETTMSATTRvar"},
      {"set 3 folder preference to `/shots`", "3 \"/shots\" SETPREFFOLDER2"},
  };
  for (const auto& c : kCases) EXPECT_TRUE(AnyHas(Typed(c.typed), c.sent)) << c.typed;
}

// The undo step of a deletion names the element by its name in the scene,
// not by the unique id the assistant knows it by.
TEST_F(HouseSentences, ADeletionsUndoStepNamesTheElement) {
  scene.tables["TRK"][0].attrs["nm"] = "\"STR\" \"Tracker4\" ";
  EXPECT_TRUE(AnyHas(Typed("delete tracker 4"), "\"Parlune: Deleted tracker Tracker4\" ACCEPT1"));
}

// The active object moved by a transform built in words: its twelve
// numbers, the position last, go to the object's "ApplyTransform".
TEST_F(HouseSentences, AnObjectIsMovedByATransformInWords) {
  const Lines sent = Typed("move the active object by turn by 90 degrees about z moved by vector 1 2 3");
  std::string line;
  for (const std::string& l : sent)
    if (l.find("\"ApplyTransform\"") != std::string::npos) line = l;
  ASSERT_FALSE(line.empty()) << testing::PrintToString(sent) << testing::PrintToString(ConversationLines());
  EXPECT_NE(line.find("1.000000000000000e+00 2.000000000000000e+00 3.000000000000000e+00 \"XFM\""), std::string::npos)
      << line;
}

// Counting and listing the scene's elements by their kind's word.
TEST_F(HouseSentences, ElementsAreCountedAndListed) {
  scene.Add("TRK", "Tracker7", 31);
  ClearChatLines();
  Typed("what is the number of all trackers in the scene?");
  Typed("list all trackers in the scene");
  const std::vector<std::string> lines = ConversationLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), "2");
  EXPECT_NE(lines[3].find(" 24"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find(" 31"), std::string::npos) << lines[3];
}

// "how many trackers are there" counts the active object's trackers, as
// the main program lists them, and says whose they are; other kinds are
// counted as before.
TEST_F(HouseSentences, TrackersAreCountedOnTheActiveObject) {
  scene.Add("TRK", "Tracker7", 31);
  scene.Answer("NUMTRACKER", 0, "2 ");
  scene.Answer("NTHTRACKER1", 1, "0 ");
  scene.Answer("ACTIVEOBJ", 0, "0 ");
  scene.tables["OBJ"][0].attrs["nm"] = "\"STR\" \"Camera01\" ";
  for (const char* typed : {"how many trackers are there", "how many trackers are there?"}) {
    ClearChatLines();
    Typed(typed);
    const std::vector<std::string> lines = ConversationLines();
    ASSERT_EQ(lines.size(), 2u) << typed << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), "2 on Camera01") << typed;
  }
}

// The selected trackers are counted as they are listed.
TEST_F(HouseSentences, TheSelectedTrackersAreCounted) {
  scene.Add("TRK", "Tracker7", 31);
  scene.Answer("NUMSELTRK", 0, "2 ");
  scene.Answer("NTHSELTRK1", 1, "1 ");
  for (const char* typed : {"how many selected trackers are there", "how many selected trackers are there?"})
    ExpectAnswer(typed, "2");
  scene.Answer("NUMSELTRK", 0, "0 ");
  ExpectAnswer("how many selected trackers are there", "0");
}

// An adjective picks among the selected trackers as among all of them.
TEST_F(HouseSentences, TheFirstSelectedTrackersAreListed) {
  scene.Add("TRK", "Tracker7", 31);
  scene.Answer("NUMSELTRK", 0, "2 ");
  scene.Answer("NTHSELTRK1", 1, "1 ");
  const std::string one = "tracker                    31";
  ExpectAnswers({{"list the first 1 selected trackers", one.c_str()},
                 {"list the first 3 selected trackers", (one + " " + one).c_str()},
                 {"list the selected trackers", (one + " " + one).c_str()}});
  // The kind's name for the set is no phrase of its own.
  ExpectAnswer("list all selected", "Sorry, I don't understand. ");
}

// The trackers' error read from the main program, summarised over a set.
TEST_F(HouseSentences, AveragesOfTheTrackersError) {
  scene.tables["TRK"][0].attrs["error"] = "\"DBL\" 1.000000000000000e+00 ";
  scene.tables["TRK"][scene.Add("TRK", "Tracker7", 31)].attrs["error"] = "\"DBL\" 2.000000000000000e+00 ";
  scene.tables["TRK"][scene.Add("TRK", "Tracker8", 32)].attrs["error"] = "\"DBL\" 6.000000000000000e+00 ";
  const Asked kCases[] = {
      {"what is the average error of all trackers in the scene?", "3"},
      {"what is the median error of all trackers in the scene?", "2"},
      {"what is the maximum error of all trackers in the scene?", "6"},
      {"what is the minimum error of all trackers in the scene?", "1"},
  };
  for (const auto& c : kCases) {
    ClearChatLines();
    Typed(c.typed);
    const std::vector<std::string> lines = ConversationLines();
    ASSERT_EQ(lines.size(), 2u) << c.typed;
    EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), c.said) << c.typed;
  }
}

// The active object's trackers, as the main program lists them, each with
// its error.
void ThreeTrackersWithErrors(FakeScene& scene) {
  scene.tables["TRK"][0].attrs["error"] = "\"DBL\" 5.000000000000000e-01 ";
  scene.tables["TRK"][scene.Add("TRK", "Tracker7", 31)].attrs["error"] = "\"DBL\" 2.000000000000000e+00 ";
  scene.tables["TRK"][scene.Add("TRK", "Tracker8", 32)].attrs["error"] = "\"DBL\" 7.000000000000000e-01 ";
  scene.Answer("NUMTRACKER", 0, "3 ");
  scene.words["NTHTRACKER1"] = [](std::vector<std::string>& stack) {
    const std::string row = stack.back();
    stack.pop_back();
    return row + " ";
  };
}

// The three trackers, 4 and 7 solved, 7 and 8 valid at the current frame.
void ThreeTrackersWithStates(FakeScene& scene) {
  ThreeTrackersWithErrors(scene);
  const char* const kSolved[] = {"1", "1", "0"};
  const char* const kValid[] = {"0", "1", "1"};
  for (int k = 0; k < 3; ++k) {
    scene.tables["TRK"][k].attrs["isSolved"] = std::string("\"DBL\" ") + kSolved[k] + ".000000000000000e+00 ";
    scene.tables["TRK"][k].attrs["valid"] = std::string("\"DBL\" ") + kValid[k] + ".000000000000000e+00 ";
  }
}

// An adjective taught by a condition on each tracker, then used to list
// and count; and picks by the largest or smallest error.
TEST_F(HouseSentences, AdjectivesTaughtAndPicksByAnAttribute) {
  ThreeTrackersWithErrors(scene);
  const Asked kCases[] = {
      {"list the good trackers", "Sorry..."},  // not an adjective yet
      {"call a good tracker when the value of the tracker's error is less than 1", "rule..."},
      {"list the good trackers", "tracker                    24 tracker                    32"},
      {"how many good trackers are there?", "2"},
      {"what is the number of good trackers", "2"},
      {"list the 2 trackers with the largest error", "tracker                    31 tracker                    32"},
      {"say the tracker with the smallest error", "tracker                    24"},
      // The new word after the kind.
      {"list the fine trackers", "Sorry..."},
      {"call a tracker fine when the value of the tracker's error is greater than 0.6", "rule..."},
      {"list the fine trackers", "tracker                    31 tracker                    32"},
      {"how many fine trackers are there", "2"},
      // The direction before the noun, the attribute after it.
      {"list the 3 largest trackers by error",
       "tracker                    31 tracker                    32 tracker                    24"},
      {"list the 2 smallest trackers by error", "tracker                    24 tracker                    32"},
      // The attribute named after it, and the candidate as "it".
      {"what is the error of tracker 7", "2"},
      {"call a tracker tidy when its error is less than 0.6", "rule..."},
      {"list the tidy trackers", "tracker                    24"},
      {"list them", "tracker                    24"},
      // One object by an adjective: the only one, or why not.
      {"what is the error of the tidy tracker", "0.5"},
      {"what is the error of the good tracker", "there are more than one of those"},
      {"call a tracker shaky when the error of the tracker is greater than 1", "rule..."},
      {"list the shaky trackers", "tracker                    31"},
      {"for each of the shaky trackers, say the error of the tracker", "2"},
      {"for each of all trackers in the scene, say 1", "1 1 1"},
      {"if the error of tracker 7 is greater than 1, say 8", "8"},
      // Adjectives joined, and one defined as a join of others.
      {"list the good and tidy trackers", "tracker                    24"},
      {"let the golden trackers be the trackers good and fine", "rule..."},
      {"list the golden trackers", "tracker                    32"},
      {"how many golden trackers are there", "1"},
  };
  ExpectAnswers(kCases);
}

// Adjectives of a tracker's solve state and of its validity at the current
// frame, and one taught as their join in the words "call ... if they are".
TEST_F(HouseSentences, AnAdjectiveTaughtAsAJoinOfStates) {
  ThreeTrackersWithStates(scene);
  const Asked kCases[] = {
      {"list the solved trackers", "tracker                    24 tracker                    31"},
      {"say the value of tracker 4's solve state", "solved"},  // the value by its name
      {"say the value of tracker 8's validity", "valid"},
      {"list the unsolved trackers", "tracker                    32"},
      {"list the valid trackers", "tracker                    31 tracker                    32"},
      {"list the golden trackers", "Sorry..."},
      {"call trackers golden if they are solved and valid", "rule..."},
      {"list the golden trackers", "tracker                    31"},
      {"how many golden trackers are there", "1"},
      {"what is the error of the golden tracker", "2"},
  };
  ExpectAnswers(kCases);
}

// Trackers picked by how an attribute compares with a number, by a state
// they are not in, and by either of two adjectives: an object both keep is
// listed once, after the first adjective's objects.
TEST_F(HouseSentences, AdjectivesCompareNegateAndJoinWithOr) {
  ThreeTrackersWithStates(scene);
  const Asked kCases[] = {
      {"list the trackers with error greater than 0.6", "tracker                    31 tracker                    32"},
      {"list the trackers with error less than 0.6", "tracker                    24"},
      {"list the trackers with error greater than or equal to 2", "tracker                    31"},
      {"list the trackers with error less than or equal to 0.5", "tracker                    24"},
      {"list the trackers with error not greater than 0.7", "tracker                    24 tracker                    32"},
      {"list the trackers with error not less than 0.7", "tracker                    31 tracker                    32"},
      {"list the trackers with error equal to 2", "tracker                    31"},
      {"list the trackers with error not equal to 2", "tracker                    24 tracker                    32"},
      {"how many trackers with error less than 1 are there", "2"},
      {"list the trackers with error less than 0.6 or error greater than 1",
       "tracker                    24 tracker                    31"},
      {"list the not solved trackers", "tracker                    32"},
      {"list the not valid trackers", "tracker                    24"},
      {"list the solved or valid trackers",
       "tracker                    24 tracker                    31 tracker                    32"},
      {"list the valid or solved trackers",
       "tracker                    31 tracker                    32 tracker                    24"},
      {"list the unsolved or invalid trackers", "tracker                    32 tracker                    24"},
      {"list the not solved or valid trackers", "tracker                    32 tracker                    31"},
  };
  ExpectAnswers(kCases);
}

// A frame past either end of the shot stops at that end, and the answer
// says which; the frame exchange itself is the usual one.
TEST_F(HouseSentences, AFramePastTheShotSaysWhereItStopped) {
  int current = 0;
  scene.words["SETFRAME1"] = [&current](std::vector<std::string>& stack) {
    current = std::min(std::max(std::atoi(stack.back().c_str()), 3), 59);
    stack.pop_back();
    return std::string();
  };
  scene.words["REDRAW"] = [](std::vector<std::string>&) { return std::string(); };
  scene.words["FRAME"] = [&current](std::vector<std::string>&) { return std::to_string(current) + " "; };
  const struct {
    const char* typed;
    const char* sent;
    const char* said;
  } kCases[] = {
      {"go to frame 500", "500 SETFRAME1 REDRAW", "the shot ends at frame 59; went there"},
      {"go to frame 1", "1 SETFRAME1 REDRAW", "the shot starts at frame 3; went there"},
      {"go to frame 12", "12 SETFRAME1 REDRAW", "ok."},
  };
  for (const auto& c : kCases) {
    ClearChatLines();
    EXPECT_TRUE(AnyHas(Typed(c.typed), c.sent)) << c.typed;
    const std::vector<std::string> lines = ConversationLines();
    ASSERT_EQ(lines.size(), 2u) << c.typed << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), c.said) << c.typed;
  }
}

// Earlier results used as values of the type the sentence wants, and a
// tracker's attribute read at a frame; neither makes arithmetic ambiguous.
TEST_F(HouseSentences, EarlierResultsAndValuesAtAFrame) {
  scene.tables["TRK"][0].attrs["error"] = "\"DBL\" 5.000000000000000e-01 ";
  scene.Answer("SETTMSFRAME1", 1, "");
  const Asked kCases[] = {
      {"what is 1 plus 2", "3"},
      {"what is the last result plus 1", "4"},
      {"what is the result of command 1 times 10", "30"},
      {"what is the result of command 99", "no result available for that command"},
      {"what is 1 plus 2 at frame 3", "3"},
      {"what is 2 times 3 plus 1 at frame 3", "7"},
      {"what is the error of tracker 4 at frame 5", "0.5"},
      {"what is 1 plus the error of tracker 4 at frame 5", "1.5"},  // the sum at the frame
      {"what is the error of tracker 4 at frame 2 at frame 5", "0.5"},
      {"say the last result", "0.5"},
  };
  for (const auto& c : kCases) {
    ClearChatLines();
    const Lines sent = Typed(c.typed);
    const std::vector<std::string> lines = ConversationLines();
    ASSERT_EQ(lines.size(), 2u) << c.typed << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].substr(lines[1].find(": ") + 2), c.said) << c.typed;
    if (std::string(c.typed).find("tracker 4 at frame 5") != std::string::npos) {
      EXPECT_TRUE(AnyHas(sent, "5 SETTMSFRAME1")) << c.typed << testing::PrintToString(sent);
    }
  }
}

// A result that is gone is said so, in a sum as alone: one past the last
// 100 commands, one of a command that gave none, a list where one value is
// wanted.
TEST_F(HouseSentences, AResultThatIsGoneIsSaidSo) {
  const std::string copy = testing::TempDir() + "gone_results.txt";
  const std::string copying = "copy conversation `" + copy + "`";
  for (int k = 0; k < 150; ++k) Typed("what is 1 plus 2");
  const Asked kCases[] = {
      {"what is the result of command 99 times 2", "6"},
      {"what is the result of command 20 times 2", "no result available for that command"},
      {"what is the result of command 3 times 2", "no result available for that command"},
      {copying.c_str(), ""},
      {"what is the result of command 153 times 2", "no result available for that command"},
      {"what is the result of command 153", "no result available for that command"},
      {"list all commands", ""},
      {"say the last result", "it wasn't a singular result"},
  };
  for (const auto& c : kCases) {
    if (*c.said)
      ExpectAnswer(c.typed, c.said);
    else
      Typed(c.typed);
  }
  std::remove(copy.c_str());
}

// A taught procedure holds the main program's lock across its steps, as
// one: taken by its first read, let go once at its end, whatever kind of
// step stands between two reads (a frame, a number, a scene's, the flash),
// so no input of the user lands between one step
// and the next and the client's reads see what its steps left.
TEST_F(HouseSentences, AProcedureHoldsTheLockAcrossItsSteps) {
  const std::string saved = testing::TempDir() + "held_steps.qmf";
  const struct Step {
    const char* kind;
    const char* name;  // of the procedure taught with it
    std::string typed;
  } steps[] = {
      {"a frame", "hop over", "go to frame 5"},
      {"a number", "hop under", "switch to panel 4"},
      {"a scene's", "hop around", "save the scene as `" + saved + "`"},
      {"the flash", "hop beside", "flash the tracker"},
      {"a read", "hop behind", "say the number of all trackers in the scene"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.kind);
    const std::string name = step.name;
    for (const std::string line : {"to " + name + " at a tracker", std::string("say the number of all trackers in the scene"),
                                   step.typed, std::string("say the number of all trackers in the scene"),
                                   std::string("finish")})
      Typed(line.c_str());
    const Lines sent = Typed((name + " at tracker 4").c_str());
    std::vector<std::string> locking;
    for (const std::string& l : sent)
      for (const char* word : {"UNLOCK", "LOCK"})
        if (l.find(word) != std::string::npos) {
          locking.push_back(word);
          break;
        }
    EXPECT_EQ(locking, (std::vector<std::string>{"LOCK", "UNLOCK"})) << testing::PrintToString(sent);
  }
  std::remove(saved.c_str());
}

// A taught loop of steps that only act, a frame or a room each, with no
// read among them, holds the lock as one as well: taken before its first
// step and let go once, when the halt ends the loop, so the user's menus
// never open between the frames or rooms it alternates.
TEST_F(HouseSentences, ALoopOfFrameOrRoomStepsHoldsTheLock) {
  int acted = 0;
  int current = 0;
  const auto act = [&](std::vector<std::string>& stack) {
    if (!stack.empty()) stack.pop_back();
    if (++acted == 6) w.interrupt = 1;  // the user's halt, after three rounds
    return std::string();
  };
  scene.words["SETFRAME1"] = [&](std::vector<std::string>& stack) {
    if (!stack.empty()) current = std::atoi(stack.back().c_str());
    return act(stack);
  };
  scene.words["SETROOM1"] = act;
  scene.words["REDRAW"] = [](std::vector<std::string>&) { return std::string(); };
  scene.words["FRAME"] = [&current](std::vector<std::string>&) { return std::to_string(current) + " "; };
  const struct Loop {
    const char* kind;
    const char* name;
    const char* word;
    std::vector<std::string> steps;
  } loops[] = {
      {"frames", "hop frames", "SETFRAME1", {"go to frame 5", "go to frame 10", "go to step 1"}},
      {"rooms", "hop rooms", "SETROOM1", {"switch to the trackers room", "switch to the solver room", "go to step 1"}},
  };
  for (const Loop& loop : loops) {
    SCOPED_TRACE(loop.kind);
    acted = 0;
    Typed((std::string("to ") + loop.name).c_str());
    for (const std::string& step : loop.steps) Typed(step.c_str());
    Typed("finish");
    // The halt a user would give, should the steps never count to it.
    std::atomic<bool> ran{false};
    std::thread watchdog([&] {
      for (int k = 0; k < 500 && !ran; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ran) w.interrupt = 1;
    });
    const Lines sent = Typed(loop.name);
    ran = true;
    watchdog.join();
    std::vector<std::string> seen;  // the lock's words and the first step's, in order
    for (const std::string& l : sent) {
      if (l.find("UNLOCK") != std::string::npos) seen.push_back("UNLOCK");
      else if (l.find("LOCK") != std::string::npos) seen.push_back("LOCK");
      if (l.find(loop.word) != std::string::npos && std::find(seen.begin(), seen.end(), "step") == seen.end())
        seen.push_back("step");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"LOCK", "step", "UNLOCK"})) << testing::PrintToString(sent);
    EXPECT_EQ(acted, 6) << "the loop did not run its rounds";
  }
}

// A value named in words stands for that value wherever one of its type
// fits, in a sum as in a taught adjective's condition.
TEST_F(HouseSentences, AValueNamedInWords) {
  ThreeTrackersWithErrors(scene);
  const Asked kCases[] = {
      {"what is tolerance plus 1", "Sorry..."},
      {"for number values, call 0.6 the tolerance", "rule..."},
      {"what is tolerance plus 1", "1.6"},
      {"call a tracker sharp when its error is less than tolerance", "rule..."},
      {"list the sharp trackers", "tracker                    24"},
  };
  ExpectAnswers(kCases);
}

// Rules archived as statements in a file the user names, and a file of
// statements run; an archive that cannot be written says so.
TEST_F(HouseSentences, RulesAreArchivedAndAFileIsRun) {
  const std::string folder = testing::TempDir() + "house_archive";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string archive = folder + "/greet.plu", commands = folder + "/run.plu";
  {
    std::ofstream out(commands);
    out << "define wave as say 9.\n";
  }
  const std::string archiveLine = "archive rules about greet in `" + archive + "`";
  const std::string runLine = "run `" + commands + "`";
  // A rule read back whose phrase no rule answers to.
  const std::string winks = folder + "/wink.plu";
  const std::string blink = std::to_string(w.rules->highestNumber + 3),
                    wink = std::to_string(w.rules->highestNumber + 4);
  const struct {
    std::string typed;
    std::string said;
  } kCases[] = {
      {"define greet me as say 42", "rule..."},
      {archiveLine, "ok."},
      {"archive all rules in `" + folder + "/missing/x.plu`", "couldn't open output file"},
      {runLine, "ok."},  // after the file's own answers
      {"wave", "9"},
      {"define blink twice as echo hi", "rule" + blink},
      {"define wink as blink twice", "rule" + wink},
      {"archive rules about wink in `" + winks + "`", "ok."},
      {"forget rule " + wink, "ok."},
      {"forget rule " + blink, "ok."},
      {"run `" + winks + "`", "ok."},
      {"wink", "no rule is defined for \"blink twice\""},
  };
  for (const auto& c : kCases) ExpectAnswer(c.typed, c.said, false);
  std::ifstream in(archive);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find("greet me"), std::string::npos) << written;
  EXPECT_NE(written.find("say 42"), std::string::npos) << written;
}

// The cloud preference as the user sets it in words, and what the cloud
// words answer in a program that never uses the cloud: that it is not
// used, not "ok.".
TEST_F(HouseSentences, TheCloudPreferenceIsSetInWords) {
  const char* const kNotUsed = "I don't use the cloud: I upload nothing and download no new rules.";
  const struct {
    const char* typed;
    int preference;
    const char* said;
  } kCases[] = {{"check the cloud", -1, kNotUsed},
                {"use the cloud", 1, kNotUsed},
                {"stop using the cloud", 0, "ok."},
                {"use the cloud", 1, kNotUsed},
                {"check the cloud", 1, kNotUsed}};
  for (const auto& c : kCases) {
    ExpectAnswer(c.typed, c.said);
    EXPECT_EQ(w.log->UseCloudPref(), c.preference) << c.typed;
  }
}

// Trackers named together, and a set of trackers less another.
TEST_F(HouseSentences, TrackersJoinedAndTakenAway) {
  ThreeTrackersWithErrors(scene);
  const Asked kCases[] = {
      {"list tracker 4 and tracker 7", "tracker                    24 tracker                    31"},
      {"list tracker 4 and tracker 7 and tracker 8",
       "tracker                    24 tracker                    31 tracker                    32"},
      {"call a tracker shaky when its error is greater than 1", "rule..."},
      {"list all trackers except shaky trackers", "tracker                    24 tracker                    32"},
      {"what is the number of all trackers except tracker 4 and tracker 8", "1"},
  };
  ExpectAnswers(kCases);
}

// A tracker named by its place among the trackers (the 2nd, the last, the
// 3rd from the end) and by the command that produced it. A tracker just
// named is the one "the last tracker" and "the 3rd tracker from the end"
// mean, before any place is counted.
TEST_F(HouseSentences, TrackersNamedByPlaceAndByTheCommandThatGaveThem) {
  ThreeTrackersWithErrors(scene);
  const Asked kCases[] = {
      {"say the last tracker", "tracker                    32"},
      {"say the 2nd tracker", "tracker                    31"},
      {"say the 4th tracker", "there aren't that many."},
      {"say tracker 7", "tracker                    31"},
      {"say the last tracker", "tracker                    31"},
      {"say the 3rd tracker from the end", "tracker                    31"},
  };
  ExpectAnswers(kCases);
  ExpectAnswer("list tracker 4 and tracker 8", "tracker                    24 tracker                    32");
  const std::string two = std::to_string(w.commandNumber);
  ExpectAnswer("say tracker 7", "tracker                    31");
  const std::string one = std::to_string(w.commandNumber);
  ExpectAnswer("say the tracker from command " + one, "tracker                    31");
  ExpectAnswer("list the trackers from command " + two, "tracker                    24 tracker                    32");
  ExpectAnswer("say the tracker from command 999", "command not available");
}

// A procedure taught with "a tracker" in its name takes a tracker, which
// its steps call "the tracker".
TEST_F(HouseSentences, ARecordedProcedureTakesATracker) {
  for (const char* step : {"to point at a tracker", "flash the tracker", "finish"}) Typed(step);
  EXPECT_TRUE(AnyHas(Typed("point at tracker 4"), "-1 FLASHTRACKER1 \"24\" \"TRK\" FINDTMSBYUID2"))
      << "tracker 4 (id 24) reaches the step";
}

// What the chat window is asked to do: message, which list, file.
std::vector<std::string> gAsked;
intptr_t RecordAsked(UINT msg, WPARAM which, LPARAM path) {
  gAsked.push_back(std::to_string(msg) + " " + std::to_string(which) + " " +
                   (path ? reinterpret_cast<const char*>(path) : ""));
  return 1;
}

// The console is opened and its trace lines (not the conversation's)
// copied to the file the sentence names.
TEST_F(HouseSentences, TheConsoleIsOpenedAndCopiedToTheNamedFile) {
  gAsked.clear();
  SetChatSendHook(RecordAsked);
  Typed("open the console");
  Typed("copy console `/tmp/trace copy.txt`");
  SetChatSendHook(nullptr);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"1071 0 ", "1070 1 /tmp/trace copy.txt"}));
}

// A line of several sentences runs each in turn, each answered under its
// own number and text: a definition takes its sentence up to the full
// stop, and the sentence after it runs at once.
TEST_F(HouseSentences, ADefinitionTakesItsOwnSentenceOfALine) {
  ClearChatLines();
  Typed("define big sum as what is 1 plus 2. what is 3 plus 4");
  Typed("big sum");
  const std::vector<std::string> lines = ConversationLines();
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[1].rfind("Parlune[1]: \"define big sum as what is 1 plus 2\": rule", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Parlune[2]: \"what is 3 plus 4\": 7");
  EXPECT_EQ(lines[4], "Parlune[3]: 3") << "a line of one sentence answers alone";
}

// Yes-or-no questions whether a tracker, a set of trackers or some of the
// trackers pass an adjective; the same tests as conditions of a statement
// and of a taught adjective.
TEST_F(HouseSentences, QuestionsWhetherTrackersPassAnAdjective) {
  ThreeTrackersWithStates(scene);
  const Asked kCases[] = {
      {"is tracker 4 solved", "yes"},
      {"is tracker 8 solved?", "no"},
      {"is tracker 4 not valid", "yes"},
      {"say tracker 7 is valid", "yes"},
      {"say tracker 4 is not valid", "yes"},
      {"say tracker 8 is not valid", "no"},
      {"if tracker 8 is not solved, say 3", "3"},
      {"are tracker 4 and tracker 7 solved", "yes"},
      {"are all trackers solved?", "no"},
      {"say tracker 7 and tracker 8 are valid", "yes"},
      {"say tracker 4 and tracker 7 are not all valid", "yes"},
      {"say tracker 7 and tracker 8 are not all valid", "no"},
      {"say tracker 4 and tracker 8 are not valid", "no"},  // each of them invalid
      {"are any trackers unsolved", "yes"},
      {"say some trackers are solved", "yes"},
      {"call a tracker shaky when its error is greater than 5", "rule..."},
      {"are any trackers shaky?", "no"},
      {"say some trackers are not shaky", "yes"},
      {"say tracker 7 is not shaky", "yes"},
      {"say tracker 7 is shaky", "no"},
      {"are shaky trackers valid", "there aren't any to test"},
      {"call a tracker steady when the tracker is solved and the tracker is valid", "rule..."},
      {"list the steady trackers", "tracker                    31"},
      {"is tracker 9 solved", "can't find tracker with this number"},
      {"is 3 solved", "Sorry..."},
  };
  ExpectAnswers(kCases);
}

// A tracker's class named and tested, and all the objects of a kind by
// their plural.
TEST_F(HouseSentences, ClassesOfTrackersAreNamedAndTested) {
  ThreeTrackersWithErrors(scene);
  const Asked kCases[] = {
      {"say tracker 4 is a tracker", "yes"},
      {"say tracker 4 is a number", "no"},
      {"say tracker 4 is not a tracker", "no"},
      {"say tracker 4 is not a camera", "yes"},
      {"say the type of tracker 4 is a tracker", "yes"},
      {"say the type of tracker 4 is not a tracker", "no"},
      {"if tracker 7 is a tracker, say 2", "2"},
      {"list all the trackers", "tracker                    24 tracker                    31 tracker                    32"},
      {"what is the number of all the trackers", "3"},
      {"say the type of 3 is a number", "Sorry..."},
      {"say tracker 9 is a tracker", "can't find tracker with this number"},
  };
  ExpectAnswers(kCases);
  // The class stands wherever one is asked for.
  ClearChatLines();
  Typed("list rules making the type of tracker 4");
  EXPECT_TRUE(AnyHas(ConversationLines(), "<a tracker> :: tracker a number   (TKbynum)"))
      << testing::PrintToString(ConversationLines());
}

// The three trackers with their names as the main program keeps them:
// Tracker4, Tracker7 and LeftEye8.
void ThreeNamedTrackers(FakeScene& scene) {
  ThreeTrackersWithStates(scene);
  const char* const kNames[] = {"Tracker4", "Tracker7", "LeftEye8"};
  for (int k = 0; k < 3; ++k) scene.tables["TRK"][k].attrs["nm"] = std::string("\"STR\" \"") + kNames[k] + "\" ";
}

// A tracker picked by its name, ignoring case, and trackers whose names
// start with, end with or contain a text, or do not; digits are typed bare
// or in backquotes.
TEST_F(HouseSentences, TrackersPickedByTheirNames) {
  ThreeNamedTrackers(scene);
  const Asked kCases[] = {
      {"say the tracker named tracker7", "Tracker7"},
      {"say the tracker named `LEFTEYE8`", "LeftEye8"},
      {"say the tracker named tracker", "could not find a _tracker named tracker"},
      {"say the tracker named 7", "could not find a _tracker named 7"},
      {"list the trackers starting with tracker", "Tracker4 Tracker7"},
      {"list the trackers not starting with tracker", "LeftEye8"},
      {"list the trackers ending with `8`", "LeftEye8"},
      {"list the trackers not ending with `8`", "Tracker4 Tracker7"},
      {"list the trackers containing eye", "LeftEye8"},
      {"list the trackers not containing eye", "Tracker4 Tracker7"},
      {"list the trackers containing `left eye`", "none"},
      {"how many trackers starting with track are there", "2"},
      {"what is the value of tracker 7's name", "Tracker7"},
  };
  ExpectAnswers(kCases);
}

// A tracker whose name the main program answers as nothing is passed
// over, also by a negated test; the others are still matched.
TEST_F(HouseSentences, ATrackerWithoutANameIsPassedOver) {
  ThreeNamedTrackers(scene);
  scene.tables["TRK"][1].attrs.erase("nm");
  ExpectAnswer("list the trackers not containing eye", "Tracker4");
}

// Every rule of the shipped file is kept when it loads: a rule that names
// itself with the number an earlier unnamed rule was given replaces that
// rule, and its sentence is lost. Loaded without their names, no two rules
// can meet so; the count must be the same.
TEST_F(HouseSentences, EveryShippedRuleIsKept) {
  std::ifstream in(QM_GROUND_RULES);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (size_t at = text.find("<Rule name=\""); at != std::string::npos; at = text.find("<Rule name=\"", at))
    text.erase(at + 5, text.find('"', at + 12) - (at + 5) + 1);
  const std::string unnamed = (std::filesystem::temp_directory_path() / "parlune-unnamed-rules.xml").string();
  std::ofstream(unnamed) << text;
  RCLWorld shipped, plain;
  ASSERT_EQ(shipped.LoadXML(QM_GROUND_RULES), 1);
  ASSERT_EQ(plain.LoadXML(unnamed.c_str()), 1);
  std::filesystem::remove(unnamed);
  EXPECT_GT(plain.rules->LiveCount(), 700);
  EXPECT_EQ(shipped.rules->LiveCount(), plain.rules->LiveCount());
}

// Trackers picked by their place among those an adjective leaves: the
// first or last few, the second, third ...; a place past the end is said.
TEST_F(HouseSentences, TrackersPickedByPlace) {
  ThreeNamedTrackers(scene);
  const Asked kCases[] = {
      {"list the first 2 trackers", "Tracker4 Tracker7"},
      {"list the first 5 trackers", "Tracker4 Tracker7 LeftEye8"},
      {"say the first tracker", "Tracker4"},
      {"list the last 2 trackers", "Tracker7 LeftEye8"},
      // Of the trackers just listed, as "the 2nd tracker" counts.
      {"say the second tracker", "LeftEye8"},
      {"say the third tracker", "LeftEye8"},
      {"say the fourth tracker", "there isn't an nth object like that"},
      {"list the first 2 valid trackers", "Tracker7 LeftEye8"},
      {"say the second solved tracker", "Tracker7"},
      {"list the last 1 solved trackers", "Tracker7"},
      {"say the first unsolved tracker", "LeftEye8"},
      {"say the second unsolved tracker", "there isn't an nth object like that"},
      {"how many first 2 not valid trackers are there", "1"},
  };
  ExpectAnswers(kCases);
}

// One tracker, or trackers, named by an adjective phrase after the noun
// ("with error ..."), alone or after adjectives before the noun; a phrase
// for one tracker that leaves none or several says so.
TEST_F(HouseSentences, TrackersPickedByAPhraseAfterTheNoun) {
  ThreeNamedTrackers(scene);
  const Asked kCases[] = {
      {"say the tracker with error greater than 1", "Tracker7"},
      {"say the tracker with error greater than 0.6", "there are more than one of those"},
      {"say the tracker with error greater than 9", "there aren't any of those"},
      {"say the solved tracker with error less than 1", "Tracker4"},
      {"say the valid tracker with error less than 0.6", "there aren't any of those"},
      {"list the valid trackers with error less than 1", "LeftEye8"},
      {"list the first 1 trackers with error greater than 0.6", "Tracker7"},
      {"how many solved trackers with error greater than 0.1 are there", "2"},
  };
  ExpectAnswers(kCases);
}

// Verbs named in words act on trackers through what each does to one
// tracker: a list gets it once per tracker, verbs joined by "and" run in
// turn, and a verb with nothing to do to a tracker says so.
TEST_F(HouseSentences, VerbsNamedInWordsActOnEachTracker) {
  ThreeTrackersWithErrors(scene);
  for (const char* typed : {"to point at a tracker", "flash the tracker", "finish", "to report a tracker",
                            "say the error of the tracker", "finish"})
    Typed(typed);
  for (const char* typed : {"define a verb point at", "define a verb report", "define a verb wobble"})
    ExpectAnswer(typed, "rule...");
  const struct {
    const char* typed;
    const char* said;
    std::vector<const char*> flashed;  // the trackers' ids, in order
  } kCases[] = {
      {"point at tracker 4 and tracker 8", "ok.", {"24", "32"}},
      {"report and point at tracker 4 and tracker 8", "0.5 0.7", {"24", "32"}},
      {"report them", "0.5 0.7", {}},
      {"report and point at tracker 7", "2", {"31"}},  // one tracker, not a list
      {"report tracker 7", "2", {}},
      {"wobble tracker 4 and tracker 8", "can't find the right rule for metaverb rule...", {}},
  };
  for (const auto& c : kCases) {
    Lines requests;
    ExpectAnswer(c.typed, c.said, true, &requests);
    std::string sent;
    for (const std::string& l : requests) sent += l + " ";
    size_t at = 0;
    for (const char* id : c.flashed) {
      at = sent.find(std::string("FLASHTRACKER1 \"") + id + "\"", at);
      EXPECT_NE(at, std::string::npos) << c.typed << " flashes " << id << " in turn: " << sent;
    }
    if (c.flashed.empty()) {
      EXPECT_EQ(sent.find("FLASHTRACKER1"), std::string::npos) << c.typed;
    }
  }
}

// Trackers referred back to: "the trackers" of this conversation (else
// all of them), "that tracker" and "those trackers" (also from earlier
// commands), the trackers a procedure was given by their place, and the
// trackers of an earlier step of a running procedure.
TEST_F(HouseSentences, TrackersReferredBackTo) {
  ThreeTrackersWithErrors(scene);
  const char* const kAll = "tracker                    24 tracker                    31 tracker                    32";
  const char* const kTwo = "tracker                    24 tracker                    32";
  for (const char* typed : {"to weigh a tracker", "say the error of the 1st tracker mentioned",
                            "say the 2nd tracker mentioned", "finish",
                            "to look back", "list tracker 4 and tracker 8", "say tracker 7",
                            "say the number of the trackers from step 1", "say the tracker from step 2", "say the tracker from step 9",
                            "finish"})
    Typed(typed);
  const Asked kCases[] = {
      {"list the trackers", kAll},
      {"say that tracker", "I don't know which object you are talking about."},
      {"list tracker 4 and tracker 8", kTwo},
      {"list the trackers", kTwo},
      {"list those trackers", kTwo},
      {"say tracker 7", "tracker                    31"},
      {"say that tracker", "tracker                    31"},
      {"say the 2nd tracker mentioned", "I don't know which object you are talking about."},
      {"weigh tracker 7", "2 I don't know which object you are talking about."},
      {"look back", "tracker                    31 2 tracker                    31 no results from the requested step"},
      {"say the tracker from step 1", "can't retrieve from a step: not running a block"},
      {"list the trackers from step 1", "can't retrieve from a step: not running a block"},
  };
  ExpectAnswers(kCases);
}

// A set of trackers picked at another frame: the main program is asked
// about validity there, and the frame is let go after.
TEST_F(HouseSentences, TrackersPickedAtAFrame) {
  ThreeTrackersWithStates(scene);
  scene.Answer("SETTMSFRAME1", 1, "");
  Lines requests;
  ExpectAnswer("list the valid trackers at frame 5", "tracker                    31 tracker                    32", true,
               &requests);
  std::string sent;
  for (const std::string& l : requests) sent += l + " ";
  const size_t at = sent.find("5 SETTMSFRAME1"), valid = sent.find("\"valid\""), back = sent.find("-1 SETTMSFRAME1");
  EXPECT_TRUE(at < valid && valid < back && back != std::string::npos) << sent;
  ExpectAnswer("list the valid trackers at frame 2.5", "Frame numbers must be non-negative integers");
  // A value of all trackers at a frame is still the value read there, not
  // the value of the trackers picked there, and not a second reading.
  for (const auto& [typed, said] : {std::pair{"what is the number of all trackers at frame 5", "3"},
                                    {"what is the average error of all trackers at frame 5", "1.06667"}}) {
    ExpectAnswer(typed, said, true, &requests);
    EXPECT_TRUE(AnyHas(requests, "5 SETTMSFRAME1")) << typed << testing::PrintToString(requests);
  }
}

// The trackers of ThreeTrackersWithStates weighing 5, 1 and 0.25, all shown.
void ThreeTrackersWithWeights(FakeScene& scene) {
  ThreeTrackersWithStates(scene);
  const char* const kWeights[] = {"5.000000000000000e+00", "1.000000000000000e+00", "2.500000000000000e-01"};
  for (int k = 0; k < 3; ++k) {
    scene.tables["TRK"][k].attrs["weight"] = std::string("\"DBL\" ") + kWeights[k] + " ";
    scene.tables["TRK"][k].attrs["isShown"] = "\"DBL\" 1.000000000000000e+00 ";
  }
}

class AttributeSentences : public HouseSentences {
 protected:
  void SetUp() override {
    HouseSentences::SetUp();
    ThreeTrackersWithWeights(scene);
  }
  // The answer's lines to a typed sentence, without their leads, joined by
  // " | "; the request lines it sent go to sent.
  std::string Said(const char* typed, Lines* sent = nullptr) {
    ClearChatLines();
    const Lines lines = Typed(typed);
    if (sent) *sent = lines;
    std::string said;
    for (const std::string& l : ConversationLines()) {
      if (l.rfind("You ", 0) == 0) continue;
      const std::string text = l.rfind("Parlune[", 0) == 0 ? l.substr(l.find(": ") + 2) : l;
      said += (said.empty() ? "" : " | ") + text;
    }
    return said;
  }
  // A wanted answer ending in "..." is a start; "rule#" stands for a rule's
  // name ("rule" and its number).
  static bool Fits(const std::string& said, const std::string& want) {
    const size_t n = want.size();
    if (n > 3 && want.compare(n - 3, 3, "...") == 0) return said.compare(0, n - 3, want, 0, n - 3) == 0;
    if (want.find("rule#") == std::string::npos) return said == want;
    std::istringstream saidWords(said), wantWords(want);
    std::string s, w;
    while (wantWords >> w) {
      if (!(saidWords >> s)) return false;
      const bool name = w == "rule#" && s.size() > 4 && s.rfind("rule", 0) == 0 &&
                        s.find_first_not_of("0123456789", 4) == std::string::npos;
      if (!name && s != w) return false;
    }
    return !(saidWords >> s);
  }
  // The answer fits said, and the request lines hold sent or, when it is
  // null, set nothing.
  void ExpectWrites(const char* typed, const char* said, const char* sent) {
    Lines lines;
    const std::string answer = Said(typed, &lines);
    EXPECT_TRUE(Fits(answer, said)) << typed << ": " << answer;
    if (!sent) EXPECT_FALSE(AnyHas(lines, "SETTMSATTRvar")) << typed << testing::PrintToString(lines);
    else EXPECT_TRUE(AnyHas(lines, sent)) << typed << testing::PrintToString(lines);
  }
};

// An attribute read by "the ... of" or by a possessive, for any attribute a
// class has a reader of; classes named with their article and described.
TEST_F(AttributeSentences, AttributesAreReadAndClassesNamedAndDescribed) {
  const Asked kCases[] = {
      {"say the solve state of tracker 4", "solved"},
      {"say tracker 8's validity", "valid"},
      {"what is tracker 7's error", "2"},
      {"what is the solve state of tracker 8?", "unsolved"},
      {"say tracker 99's error", "can't find tracker with this number"},
      {"say a tracker", "a tracker"},
      {"say an object", "an object"},
      {"say the plural of tracker 4", "some trackers"},
      {"describe a number", "No attributes, not a metaobject"},
      // A word no class reads is no attribute, declared or not.
      {"say tracker 4's sharpness", "Sorry, I don't understand. "},
      {"define an attribute named sharpness", "rule..."},
      {"define an attribute named sharpness", "none"},
      {"say tracker 4's sharpness", "Sorry, I don't understand. "},
      {"say 42", "42"},
      {"what is 1 plus 2", "3"},
  };
  for (const auto& c : kCases) {
    const std::string said = Said(c.typed);
    EXPECT_TRUE(Fits(said, c.said)) << c.typed << ": " << said;
  }
}

// Hiding a class's attribute states it in a condition rule, which showing
// it again changes rather than doubles.
TEST_F(AttributeSentences, AnAttributeIsHiddenAndShownByOneRule) {
  const std::string hidden = Said("hide a tracker's validity");
  ASSERT_EQ(hidden.rfind("rule", 0), 0u) << hidden;
  EXPECT_NE(Said("list facts about a condition").find("is a tracker's validity hidden   (LLgetval)   => yes."),
            std::string::npos);
  EXPECT_EQ(Said("show a tracker's validity"), hidden);
  const std::string facts = Said("list facts about a condition");
  EXPECT_NE(facts.find("is a tracker's validity hidden   (LLgetval)   => no."), std::string::npos) << facts;
  EXPECT_EQ(facts.find("=> yes."), std::string::npos) << facts;
  EXPECT_EQ(Said("hide a tracker's sharpness"), "Sorry, I don't understand. ");
}

// Attributes written in the main program: one value to every tracker of a
// set, the attribute chosen by the value's kind, two trackers' values
// exchanged; each sentence's changes go out in one change.
TEST_F(AttributeSentences, AttributesAreWrittenSwappedAndChosenByTheValue) {
  const struct {
    const char* typed;
    const char* said;
    const char* sent;  // a part of the request lines; null: no SETTMSATTRvar
  } kCases[] = {
      {"set the weight of all trackers to 0.5", "ok.",
       "5.000000000000000e-01 \"DBL\" \"weight\" \"32\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"set tracker 4's weight to 2", "ok.", "2.000000000000000e+00 \"DBL\" \"weight\" \"24\""},
      {"call a tracker shaky when its error is greater than 1", "rule#", nullptr},
      {"let shaky trackers have a weight of 0.25", "ok.",
       "2.500000000000000e-01 \"DBL\" \"weight\" \"31\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"let all trackers have a weight of 0.25", "ok.",
       "2.500000000000000e-01 \"DBL\" \"weight\" \"24\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"swap the weight of tracker 4 and tracker 7", "ok.",
       "1.000000000000000e+00 \"DBL\" \"weight\" \"24\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar "
       "5.000000000000000e+00 \"DBL\" \"weight\" \"31\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"make all trackers hidden", "ok.",
       "0.000000000000000e+00 \"DBL\" \"isShown\" \"31\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      // One tracker as two or all.
      {"make tracker 7 shown", "ok.", "1.000000000000000e+00 \"DBL\" \"isShown\" \"31\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"make tracker 4 hidden", "ok.", "0.000000000000000e+00 \"DBL\" \"isShown\" \"24\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"make trackers 4 and 7 shown", "ok.",
       "1.000000000000000e+00 \"DBL\" \"isShown\" \"24\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar"},
      {"make tracker 4 0.5", "ok.", "5.000000000000000e-01 \"DBL\" \"weight\" \"24\""},
      {"make all trackers 0.5", "ok.", "5.000000000000000e-01 \"DBL\" \"weight\" \"24\""},
      // A hidden weight leaves the error, which nothing sets, to a number.
      {"hide a tracker's weight", "rule...", nullptr},
      {"make all trackers 0.5", "ok.", nullptr},
      {"show a tracker's weight", "rule...", nullptr},
      {"make all trackers 0.5", "ok.", "5.000000000000000e-01 \"DBL\" \"weight\" \"24\""},
      {"say tracker 8's visibility", "shown", nullptr},
      {"set tracker 4's visibility to hidden", "ok.", "0.000000000000000e+00 \"DBL\" \"isShown\" \"24\""},
      {"describe a tracker",
       "error   (a number) readonly | name   (a string) readonly | solve state   (a solvestate) readonly | validity   (a validity) readonly | "
       "visibility   (a visibility) | weight   (a number)",
       nullptr},
      {"swap the error of tracker 4 and tracker 7", "can't find a rule for setting the object's attribute",
       nullptr},
      {"set the weight of all trackers to shown", "value isn't the required type", nullptr},
      {"swap the weight of tracker 4 and tracker 99", "can't find tracker with this number", nullptr},
      {"let all trackers have a shininess of 2", "Sorry, I don't understand. ", nullptr},
  };
  for (const auto& c : kCases) ExpectWrites(c.typed, c.said, c.sent);
}

// One tracker's attribute summarised over frames, read at each frame in
// turn: tracker 4's error is 1, 4 and 2 on frames 1 to 3.
TEST_F(AttributeSentences, AnAttributeIsSummarisedOverFrames) {
  scene.words["SETTMSFRAME1"] = [this](std::vector<std::string>& stack) {
    static const char* const kErrors[] = {"1", "4", "2"};
    const int frame = std::atoi(stack.back().c_str());
    stack.pop_back();
    if (frame >= 1 && frame <= 3)
      scene.tables["TRK"][0].attrs["error"] = std::string("\"DBL\" ") + kErrors[frame - 1] + ".000000000000000e+00 ";
    return std::string();
  };
  const Asked kCases[] = {
      {"what is tracker 4's average error over frames 1 to 3", "2.33333"},
      {"what is tracker 4's median error over frames 1 to 3", "2"},
      {"what is tracker 4's maximum error over frames 1 to 3", "4"},
      {"what is tracker 4's minimum error over frames 1 to 3", "1"},
      {"what is tracker 4's maximum error over frames 2 to 2", "4"},
      {"what is tracker 4's average error over frames 3 to 1", "0"},  // no frames
      {"what is tracker 4's average solve state over frames 1 to 2", "attribute isn't a number, point, or vector"},
      {"what is tracker 4's typical error over frames 1 to 3", "Sorry, I don't understand. "},
  };
  for (const auto& c : kCases) EXPECT_EQ(Said(c.typed), c.said) << c.typed;
  // Each frame is made current for the reading and given back after it;
  // the error at a frame is asked for first, and a program without it
  // answers with the error read there.
  Lines sent;
  Said("what is tracker 4's average error over frames 1 to 2", &sent);
  EXPECT_TRUE(
      AnyHas(sent, "1 SETTMSFRAME1 \"frameError\" \"24\" \"TRK\" FINDTMSBYUID2 GETTMSATTRvar"))
      << testing::PrintToString(sent);
  EXPECT_TRUE(AnyHas(sent, "-1 SETTMSFRAME1 2 SETTMSFRAME1 \"frameError\""));
}

// A flag is one bit of another attribute: read from it, and written by
// changing that bit of it (tracker 4 weighs 5, tracker 7 1).
TEST_F(AttributeSentences, AFlagIsABitOfAnotherAttribute) {
  const struct {
    const char* typed;
    const char* said;
    const char* sent;  // a part of the request lines; null: no SETTMSATTRvar
  } kCases[] = {
      {"give a tracker a heavy flag holding a number in bit 2 of weight", "rule# rule# rule#", nullptr},
      {"say tracker 4's heavy", "1", nullptr},
      {"say tracker 7's heavy", "0", nullptr},
      {"say the heavy of tracker 8", "0", nullptr},
      {"set tracker 4's heavy to 0", "ok.", "1.000000000000000e+00 \"DBL\" \"weight\" \"24\""},
      {"set tracker 7's heavy to 1", "ok.", "5.000000000000000e+00 \"DBL\" \"weight\" \"31\""},
      {"give a tracker a light flag holding a number read from bit 32 of weight", "rule# rule#", nullptr},
      {"say tracker 7's light", "1", nullptr},  // bit 32 is bit 0
      {"set tracker 7's light to 0", "Sorry, I don't understand. ", nullptr},
      {"describe a tracker",
       "error   (a number) readonly | heavy   (a number) | light   (a number) readonly | "
       "name   (a string) readonly | solve state   (a solvestate) readonly | validity   (a validity) readonly | visibility   (a visibility) | "
       "weight   (a number)",
       nullptr},
      // The same definition again makes a second reader.
      {"give a tracker a heavy flag holding a number in bit 2 of weight", "rule# rule#", nullptr},
      {"say tracker 4's heavy", "more than one rule for getting the object's attribute", nullptr},
  };
  for (const auto& c : kCases) ExpectWrites(c.typed, c.said, c.sent);
}

// Trackers named in a list with commas, one tracker alone as a list, and
// two groups joined: a tracker in both is listed once, where it came first.
TEST_F(HouseSentences, TrackersListedWithCommasAndGroupsJoined) {
  ThreeTrackersWithStates(scene);
  const Asked kCases[] = {
      {"list tracker 4, tracker 8", "tracker                    24 tracker                    32"},
      {"list tracker 8, tracker 7, tracker 4",
       "tracker                    32 tracker                    31 tracker                    24"},
      {"list tracker 8, tracker 7 and tracker 4",
       "tracker                    32 tracker                    31 tracker                    24"},
      {"for each of tracker 4, tracker 7, say the error of the tracker", "0.5 2"},
      {"list just tracker 7", "tracker                    31"},
      {"list the solved trackers and valid trackers",
       "tracker                    24 tracker                    31 tracker                    32"},
      {"list the valid trackers and solved trackers",
       "tracker                    31 tracker                    32 tracker                    24"},
      {"how many solved trackers and solved trackers are there", "2"},
      {"list tracker 4, tracker 99", "can't find tracker with this number"},
      {"list tracker 4 tracker 7", "Sorry, I don't understand. "},
  };
  ExpectAnswers(kCases);
}

// The user names an attribute, a method and a preference of the main
// program by their script names, then reads, sets and calls them in words;
// a read-only one has no setting sentence.
TEST_F(HouseSentences, AttributesMethodsAndPreferencesAreNamedAndUsed) {
  ThreeTrackersWithErrors(scene);
  scene.tables["TRK"][1].attrs["weight"] = "\"DBL\" 3.000000000000000e+00 ";
  scene.tables["PREF"].emplace_back();
  scene.tables["PREF"][0].attrs["trackerSize"] = "\"DBL\" 6.000000000000000e+00 ";
  std::vector<std::string> sent;
  for (const char* word : {"SETTMSATTRvar", "CALLTMSvar", "CALLTMSvararg1"})
    scene.words[word] = [&sent, word](std::vector<std::string>& stack) {
      std::string line = word;
      for (const std::string& item : stack) line += " " + item;
      sent.push_back(line);
      stack.clear();
      return std::string(std::strcmp(word, "CALLTMSvar") == 0 ? "\"DBL\" 5.000000000000000e+00 " : "");
    };
  const Asked kCases[] = {
      {"give a tracker the hold weight attribute, a number, as `weight`", "rule..."},
      {"what is the value of tracker 7's hold weight", "3"},
      {"set tracker 7's hold weight to 2", "ok."},
      {"set tracker 7's hold weight to `heavy`", "Sorry, I don't understand. "},
      {"give a tracker the roundness attribute, a number, readonly, as `round`", "rule..."},
      {"what is the tamsel string for tracker 7's roundness", "round"},
      {"set tracker 7's roundness to 2", "Sorry, I don't understand. "},
      {"set tracker 7's hold weight to nothing", "can only set object-valued attributes to null"},
      {"give a tracker the partner attribute, a tracker, as `partner`", "rule..."},
      {"set tracker 7's partner to nothing", "ok."},
      {"script recenter a tracker as `recenter`", "rule..."},
      {"recenter tracker 7", "ok."},
      {"script the spread of a tracker as `spread` giving a number", "rule..."},
      {"what is the spread of tracker 7", "5"},
      {"script nudge a tracker by a number as `nudge`", "rule..."},
      {"nudge tracker 7 by 3", "ok."},
      {"nudge tracker 99 by 3", "can't find tracker with this number"},
      {"learn the tracker size preference, a number, as `trackerSize`", "rule..."},
      {"what is the value of the tracker size preference", "6"},
      {"set the tracker size preference to 4", "ok."},
      {"learn the font size preference, a number, readonly, as `fontSize`", "rule..."},
      {"set the font size preference to 4", "Sorry, I don't understand. "},
  };
  ExpectAnswers(kCases);
  EXPECT_EQ(sent, (std::vector<std::string>{"SETTMSATTRvar 2.000000000000000e+00 DBL weight 1 TRK",
                                            "SETTMSATTRvar NULL partner 1 TRK",
                                            "CALLTMSvar recenter 1 TRK", "CALLTMSvar spread 1 TRK",
                                            "CALLTMSvararg1 3.000000000000000e+00 DBL 1 nudge 1 TRK",
                                            "SETTMSATTRvar 4.000000000000000e+00 DBL trackerSize PREF"}));
}

// A rule made for an axis mode comes alive when the scene's axis mode is
// checked and found to be that mode.
TEST_F(HouseSentences, RulesFollowTheScenesAxisModeWhenItIsChecked) {
  scene.tables["SCENE"].push_back(FakeScene::Element{"scene", 0, {{"axisMode", "\"DBL\" 2.000000000000000e+00 "}}});
  ExpectAnswer("new rules apply in axis mode 2", "ok.");
  ExpectAnswer("define tilt me as say 3", "rule...");
  ExpectAnswer("new rules apply always", "ok.");
  ExpectAnswer("tilt me", "Sorry, I don't understand. ");
  EXPECT_TRUE(AnyHas(Typed("check the axis mode"), "\"axisMode\" \"SCENE\" GETTMSATTRvar"));
  EXPECT_EQ(w.axisMode, 2);
  ExpectAnswer("tilt me", "3");
}

// "for all trackers, ..." runs its sentence once per tracker of the active
// object; "for each tracker, ..." over the trackers named last (all of them
// while none were); either leaves the trackers it went over as "them".
TEST_F(HouseSentences, ASentenceRunsForAllOrEachTracker) {
  ThreeTrackersWithErrors(scene);
  const Asked kCases[] = {
      {"for each tracker, say the error of the tracker", "0.5 2 0.7"},
      {"for all trackers, say the error of the tracker", "0.5 2 0.7"},
      {"list tracker 4 and tracker 8", "tracker                    24 tracker                    32"},
      {"for each tracker, say the error of the tracker", "0.5 0.7"},
      {"for all trackers, say 1", "1 1 1"},
      {"list them", "tracker                    24 tracker                    31 tracker                    32"},
      {"for all trackers, say the error of tracker 99", "can't find tracker with this number"},
      {"for all widgets, say 1", "Sorry..."},
  };
  ExpectAnswers(kCases);
}

}  // namespace

namespace {

// The answer lines to a typed sentence without their leads, blank ones
// left out, joined by " | ".
std::string AnswerText(const Lines& lines) {
  std::string all;
  for (const std::string& l : lines) {
    if (l.rfind("You ", 0) == 0) continue;
    const size_t lead = l.rfind("Parlune", 0) == 0 ? l.find(": ") : std::string::npos;
    const std::string said = lead == std::string::npos ? l : l.substr(lead + 2);
    if (said.empty()) continue;
    all += (all.empty() ? "" : " | ") + said;
  }
  return all;
}

// Answers in the user's terms: a reading's numbers as typed, a command with
// its words, the n-th of the trackers just listed, a bare number as a name's
// text, a tracker's error at a frame (and over frames) as the frame has it,
// and whose a person context is.
TEST_F(HouseSentences, AnswersSayWhatWasAskedInTheUsersTerms) {
  ThreeNamedTrackers(scene);
  // Tracker 4: solve error 0.5 half widths, 160 px; at frame f, f * 32 px.
  auto& tracker4 = scene.tables["TRK"][0].attrs;
  tracker4["errorHpix"] = "\"DBL\" 1.600000000000000e+02 ";
  scene.words["SETTMSFRAME1"] = [&tracker4](std::vector<std::string>& stack) {
    const int frame = std::atoi(stack.back().c_str());
    stack.pop_back();
    tracker4["frameError"] = "\"DBL\" " + std::to_string(32.0 * frame) + " ";
    return std::string();
  };
  w.historyLimit = 5;
  for (const char* step : {"to square a number", "return the number times the number", "finish"})
    Typed(step);
  const std::string you = "person " + std::to_string(w.CreatorID()) + " (you)";
  const struct {
    const char* typed;
    std::string said;
  } kCases[] = {
      {"what is square 2 plus 1",
       "interpretation 1: what is ([square 2] plus 1) | interpretation 2: what is (square [2 plus "
       "1]) | "
       "I can take this several different ways."},
      {"list all commands",
       "command 1 (to square a number) command 2 (return the number times the number) command 3 "
       "(finish) "
       "command 4 (what is square 2 plus 1)"},
      // The history is full: this request lets go of the oldest.
      {"list all commands",
       "command 2 (return the number times the number) command 3 (finish) command 4 (what is square 2 "
       "plus 1) command 5 (list all commands)"},
      {"list tracker 8 and tracker 4 and tracker 7", "LeftEye8 Tracker4 Tracker7"},
      {"say the 2nd tracker", "Tracker4"},
      {"list tracker 8 and tracker 4 and tracker 7", "LeftEye8 Tracker4 Tracker7"},
      {"say the second tracker", "Tracker4"},
      {"list the trackers ending with 7", "Tracker7"},
      {"what is the error of tracker 4 at frame 10", "1"},
      {"what is tracker 4's average error over frames 1 to 3", "0.2"},
      {"what is the error of tracker 4", "0.5"},
      {"new rules apply for me", "ok."},
      {"describe the context of new rules", you},
      {"define wave as say 7", "rule" + std::to_string(w.rules->highestNumber + 1)},
      {"list rules about wave", "rule" + std::to_string(w.rules->highestNumber + 1) +
                                    " <a sentence> :: wave   ($EXmeans)   Context: " + you + "   => say 7. | ok."},
      {"say zzq, 1000000 times",
       "Sorry, I don't understand. \"say\" needs a value; to have words said as they are, try \"echo zzq, "
       "1000000 times\"."},
      {"say zzq, 0.1234567 times",
       "Sorry, I don't understand. \"say\" needs a value; to have words said as they are, try \"echo zzq, "
       "0.1234567 times\"."},
  };
  for (const auto& c : kCases) {
    ClearChatLines();
    Typed(c.typed);
    EXPECT_EQ(AnswerText(ConversationLines()), c.said) << c.typed;
  }
}

}  // namespace
