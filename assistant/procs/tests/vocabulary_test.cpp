// The shipped vocabulary: a sentence of each family the procedures build,
// typed as a user types it, and the events the main program hands over.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "assistant/engine/rulestore.h"
#include "assistant/procs/appcontrol.h"
#include "assistant/procs/contexts.h"
#include "assistant/shell/foldersearch_platform.h"
#include "assistant/shell/engagement.h"
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/procs/tests/sentences.h"
#include "core/base/utils.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kSolveRequested = 13, kMenuCommand = 37, kClosed = 9, kCrashed = 11;

bool AnyStartsWith(const Lines& lines, const std::string& start) {
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

// Go!, Solve and AUTO hand the solve over while the assistant is linked:
// it runs in the mode the note carries, while the sentences keep theirs.
TEST_F(Sentences, AHandedOverSolveRunsInTheModeOfItsNote) {
  for (int mode : {0, 1}) {
    Note(kSolveRequested, mode);
    EXPECT_EQ(Sent(), Lines{std::to_string(mode) + " RUNSOLVER"}) << mode;
  }
  Type("run the solver");
  EXPECT_EQ(Sent(), Lines{"0 RUNSOLVER"});
  Type("run the solver refining");
  EXPECT_EQ(Sent(), Lines{"1 RUNSOLVER"});
}

TEST_F(Sentences, TheHelperCommandsOfTheMainProgramsWindowMenuDoWhatTheySay) {
  Note(kMenuCommand, 40532, "main window|Talk");
  EXPECT_EQ(w.speechOn, 1);
  Note(kMenuCommand, 40533, "main window|Don't talk");
  EXPECT_EQ(w.speechOn, 0);
  Note(kMenuCommand, 40530, "main window|Listen");
  EXPECT_EQ(EngageMode(), 2);
  Note(kMenuCommand, 40531, "main window|Don't listen");
  EXPECT_EQ(EngageMode(), 1);
  Note(kMenuCommand, 40534, "main window|Minimize Parlune");
  bool minimized = false;
  for (const ChatRequest& r : ChatRequests()) minimized = minimized || r.kind == kChatMinimize;
  EXPECT_TRUE(minimized);
  EngagementDefaults();
}

// The main program's end is known at once, not at the next failed send;
// an assistant it started ends with it, one started alone stays.
TEST_F(Sentences, TheMainProgramClosingOrCrashingUnlinksAtOnce) {
  for (int kind : {kClosed, kCrashed}) {
    ASSERT_TRUE(main.Connect(w.face)) << kind;
    w.startedByMain = 0;
    Note(kind, 0);
    EXPECT_EQ(Type("is quillmere open"), Lines{"no"}) << kind;
    EXPECT_EQ(w.running.load(), 1) << kind;
  }
  ASSERT_TRUE(main.Connect(w.face));
  w.startedByMain = 1;
  Note(kClosed, 0);
  EXPECT_EQ(w.running.load(), 0);
}

// Killed, the main program says nothing: its closed connections are its
// end. The link drops, and an assistant it started ends with it; one
// started alone stays, unlinked.
TEST_F(Sentences, AMainProgramKilledUnlinksAtOnceAndEndsTheAssistantItStarted) {
  for (int started : {0, 1}) {
    ASSERT_TRUE(main.Connect(w.face)) << started;
    w.startedByMain = started;
    main.Die();
    bool seen = false;
    for (int k = 0; k < 600 && !seen; ++k) {
      while (HotLine* e = w.eventQueue->TakePending()) {
        seen = seen || e->kind == kHotSnoopClosed;
        w.ProcessHot(e);
      }
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(seen) << started;
    EXPECT_FALSE(w.face->IsConnected()) << started;
    EXPECT_EQ(w.running.load(), started ? 0 : 1) << started;
    if (!started) {
      EXPECT_EQ(Type("is quillmere open"), Lines{"no"});
    }
    main.Revive();
  }
}

// A halt that cut the link leaves no link to hear the main program's end;
// its process's end is heard instead: to the rules it crashed, and the
// assistant it started ends.
TEST_F(Sentences, TheMainProcessEndingEndsTheAssistantAfterAHaltCutTheLink) {
  ASSERT_TRUE(MadeOneRule("when quillmere crashes, say 1"));
  ASSERT_TRUE(main.Connect(w.face));
  w.startedByMain = 1;
  w.face->Interrupt();
  EXPECT_EQ(Type("what is 2 plus 2"), Lines{"4"});
  EXPECT_FALSE(w.face->IsConnected());
  Note(kHotMainProcessEnded, 0);
  EXPECT_EQ(ConversationLines(), Lines{"1"});
  EXPECT_EQ(w.running.load(), 0);
}

TEST_F(Sentences, RoomsPanelsAndViewsAreNamedAndChosen) {
  {
    std::lock_guard<std::mutex> hold(guard);
    tree.room = "Solver";
    tree.view = "Quad";
  }
  EXPECT_EQ(Type("what room is this"), Lines{"the solver room"});
  EXPECT_EQ(Type("what view is this?"), Lines{"the quad view"});
  Type("switch to the trackers room");
  Type("open the lens panel");
  Type("switch to the camera view");
  EXPECT_EQ(Done(), (Lines{"SETROOM1 Trackers", "SETCURPANEL1 3", "SETVIEW1 Camera"}));
}

// A check box's state is said by its name, not by the number behind it.
TEST_F(Sentences, ACheckBoxReadsCheckedOrUnchecked) {
  tree.windows[kFar] = {"", "Chekr", 1002, 130, 12, 180, 28, kDialog};
  tree.Add({"Auto", "Static", 0, 90, 10, 125, 30, kDialog});
  for (int state : {1, 0}) {
    {
      std::lock_guard<std::mutex> hold(guard);
      tree.windows[kFar].state = state;
    }
    EXPECT_EQ(Type("what is the state of the field in the popup beside `Auto`"),
              Lines{state ? "checked" : "unchecked"});
  }
}

TEST_F(Sentences, FramesAndPlayback) {
  const struct {
    const char* typed;
    const char* sent;
  } kCases[] = {
      {"go to frame 12", "12 SETFRAME1 REDRAW"},
      {"jump to frame 5", "5 SETFRAME1 REDRAW"},
      {"play", "PLAY REDRAW"},
      {"start playing backwards", "PBRATE"},
      {"stop playing", "STOP REDRAW"},
      {"set the playback rate to 2", "2.000000000000000e+00 SETPBRATE1"},
      {"is it stopped", "ISPLAYING"},
  };
  for (const auto& c : kCases) {
    Type(c.typed);
    const Lines sent = Sent();
    bool found = false;
    for (const std::string& l : sent) found = found || l.find(c.sent) != std::string::npos;
    EXPECT_TRUE(found) << c.typed;
  }
  EXPECT_EQ(Type("say frame 3"), Lines{"frame 3"});
  EXPECT_EQ(Type("what is frame 3's number plus 1"), Lines{"4"});
  // A sentence at one frame, or once for each frame of a span.
  EXPECT_EQ(Type("at frame 5, say the current frame"), Lines{"frame 5"});
  EXPECT_EQ(Type("on frames 1 to 3, say the current frame"), Lines{"frame 1 frame 2 frame 3"});
  EXPECT_EQ(Type("on frames 3 to 1, say the current frame"), Lines{"ok."}) << "an empty span runs nothing";
}

// A point is said in its display form, not as the two numbers it is
// stored as.
TEST_F(Sentences, PointsAreSaidAsPoints) {
  EXPECT_EQ(Type("what is the measure of the main window in size"), Lines{"the point 1000, 800"});
  EXPECT_EQ(Type("say point 1.5 2"), Lines{"the point 1.5, 2"});
}

// Vectors and points computed with in words: sums, differences, scaling,
// products, parts and replaced parts, and their comparison.
TEST_F(Sentences, VectorsAndPointsAreComputedWith) {
  const Typed kCases[] = {
      {"say vector 1 2 3 plus vector 1 1 1", {"the vector 2, 3, 4"}},
      {"say vector 1 2 3 minus vector 1 1 1", {"the vector 0, 1, 2"}},
      {"say vector 1 2 3 times 2", {"the vector 2, 4, 6"}},
      {"say 2 times vector 1 2 3", {"the vector 2, 4, 6"}},
      {"say vector 2 4 6 divided by 2", {"the vector 1, 2, 3"}},
      {"say vector 1 2 3 divided by 0", {"divide by zero"}},
      {"say minus vector 1 2 3", {"the vector -1, -2, -3"}},
      {"say normalized vector 0 3 4", {"the vector 0, 0.6, 0.8"}},
      {"say vector 1 0 0 cross vector 0 1 0", {"the vector 0, 0, 1"}},
      {"what is vector 1 2 3 dot vector 4 5 6", {"32"}},
      {"what is the length of vector 0 3 4", {"5"}},
      {"what is the z of vector 1 2 3", {"3"}},
      {"what is vector 1 2 3's y", {"2"}},
      {"what is the w of vector 1 2 3", {"unknown vector component"}},
      {"say vector 1 2 3 with z set to 9", {"the vector 1, 2, 9"}},
      {"if vector 1 2 3 equals vector 1 2 3, say 1", {"1"}},
      {"if vector 1 2 3 equals vector 1 2 4, say 1", {"ok."}},
      {"say point 1 2 plus point 3 4", {"the point 4, 6"}},
      {"say point 3 4 minus point 1 1", {"the point 2, 3"}},
      {"say point 1 2 times 3", {"the point 3, 6"}},
      {"say point 2 4 divided by 2", {"the point 1, 2"}},
      {"say minus point 1 2", {"the point -1, -2"}},
      {"what is the length of point 3 4", {"5"}},
      {"what is the v of point 3 4", {"4"}},
      {"say point 1 2 with x set to 7", {"the point 7, 2"}},
      {"if point 1 2 equals point 1 2, say 2", {"2"}},
  };
  ExpectSaid(kCases);
}

// Transforms built, composed, inverted and taken apart in words.
TEST_F(Sentences, TransformsAreComposedInvertedAndTakenApart) {
  const char* kMoved = "no change moved by vector 4 5 6";
  const struct {
    std::string typed;
    Lines said;
  } kCases[] = {
      {"say axes x vector 1 0 0 y vector 0 1 0 z vector 0 0 1 at vector 4 5 6",
       {"the transform: [1, 0, 0], [0, 1, 0], [0, 0, 1], [4, 5, 6] (position)"}},
      {std::string("say ") + kMoved + " moved back by vector 1 1 1",
       {"the transform: [1, 0, 0], [0, 1, 0], [0, 0, 1], [3, 4, 5] (position)"}},
      {"say no change placed at vector 1 0 0 then turn by 180 degrees about z",
       {"the transform: [-1, 1.22465e-16, 0], [-1.22465e-16, -1, 0], [0, 0, 1], [-1, 1.22465e-16, 0] (position)"}},
      {std::string("say vector 1 1 1 mapped by ") + kMoved, {"the vector 5, 6, 7"}},
      {"say the inverse of axes x vector 0 1 0 y minus vector 1 0 0 z vector 0 0 1 at vector 4 5 6",
       {"the transform: [0, -1, 0], [1, 0, 0], [0, 0, 1], [-5, 4, -6] (position)"}},
      {std::string("say ") + kMoved + "'s position", {"the vector 4, 5, 6"}},
      {std::string("what is ") + kMoved + "'s y position", {"5"}},
      {std::string("what is ") + kMoved + "'s w position", {"unknown vector component"}},
      {"say turn by 30 degrees about x's rotation", {"the vector -0, 30, -0"}},  // pan and roll: atan2 of -0
      {"what is turn by 30 degrees about x's tilt angle", {"30"}},
      {"what is turn by 30 degrees about x's yaw angle", {"unknown rotation angle"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed.c_str()), c.said) << c.typed;
}

// Sentences that need nothing of the main program's scene: each family's
// sentence and the start of its answer, at 10:17 on a Tuesday morning so
// that the times said do not hang on the wall clock.
TEST_F(Sentences, OneSentenceOfEachFamilyIsUnderstood) {
  FakeClock clock;
  FakeClock::SetLocal(2024, 3, 5, 10, 17);
  const struct {
    const char* typed;
    const char* answerStart;
  } kCases[] = {
      {"about", "parlune version "},
      {"speech on", "ok."},
      {"speech off", "ok."},
      {"halt", "ok."},
      {"launch", "quillmere is open"},
      {"define greet me as say 42", "rule"},
      {"greet me", "42"},
      {"show the last command", "greet me"},
      {"list rules about greet", "greet me"},
      {"print rule 1", "a sentence"},
      {"repair the broken rules", "ok."},
      {"remind me in 5 minutes to stretch my legs", "timer1"},
      {"set an alarm in 2 hours", "timer2"},
      {"list the timers", "timer1 timer2"},
      {"describe timer 1", "timer1 at 10:22 am :: "},
      {"forget timer 1", "ok."},
      {"list the timers", "timer2"},
      {"say in 3 days", "10:17 am on March 8th"},
      {"say at 5 pm", "5 pm"},
      {"wait a half second", "ok."},
      {"wait 11 seconds", "can wait at most 10 sec this way; use a timer"},
      {"what time is it", "10:17 am"},
  };
  for (const auto& c : kCases) {
    const Lines answer = Type(c.typed);
    EXPECT_TRUE(AnyStartsWith(answer, c.answerStart)) << c.typed << " answered " << (answer.empty() ? "" : answer[0]);
    EXPECT_FALSE(AnyStartsWith(answer, "Sorry")) << c.typed;
  }
  // The time is said whole at any hour: on the hour without minutes, and
  // around midnight and noon in twelve-hour form.
  const struct {
    int hour, minute;
    const char* said;
  } kTimes[] = {{0, 0, "12 am"}, {0, 1, "12:01 am"}, {11, 59, "11:59 am"},
                {12, 0, "12 pm"}, {13, 5, "1:05 pm"},  {23, 59, "11:59 pm"}};
  for (const auto& t : kTimes) {
    FakeClock::SetLocal(2024, 3, 5, t.hour, t.minute);
    EXPECT_EQ(Type("what time is it"), Lines{t.said}) << t.hour << ":" << t.minute;
  }
}

// Help names sentences to try: each is understood (those that need the
// main program answer that it is not there, not that they are not
// understood).
TEST_F(Sentences, HelpNamesSentencesThatAreUnderstood) {
  const Lines help = Type("what can I ask?");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(Type("help"), help);
  const std::string lead = "Ask me, for example: ";
  ASSERT_EQ(help[0].rfind(lead, 0), 0u) << help[0];
  std::string rest = help[0].substr(lead.size(), help[0].find(". The README") - lead.size());
  int tried = 0;
  for (size_t end; !rest.empty(); rest = end == std::string::npos ? "" : rest.substr(end + 2)) {
    end = rest.find("; ");
    const std::string sentence = rest.substr(0, end);
    if (sentence == "exit" || sentence.find("...") != std::string::npos) continue;
    ++tried;
    EXPECT_FALSE(AnyStartsWith(Type(sentence.c_str()), "Sorry")) << sentence;
  }
  EXPECT_GT(tried, 10);
}

// An earlier command run again several times, and the commands listed.
TEST_F(Sentences, ACommandIsRunAgainSeveralTimes) {
  Type("say 5");
  EXPECT_EQ(Type("repeat the last command 3 times"), Lines{"5 5 5"});
  EXPECT_EQ(Type("repeat the last command 2.5 times"), Lines{"count must be an integer"});
  const Lines listed = Type("list all commands");
  ASSERT_EQ(listed.size(), 1u);
  // The request that ran the others keeps its own number.
  EXPECT_EQ(listed[0],
            "command 1 (say 5) command 2 (repeat the last command 3 times) command 3 (say 5) "
            "command 4 (say 5) "
            "command 5 (say 5) command 6 (repeat the last command 2.5 times)");
}

// Colours by their parts, named by the user, and the nearest named one.
TEST_F(Sentences, ColoursAreMadeNamedAndDescribed) {
  EXPECT_EQ(Type("describe red 255 green 128 blue 0"), Lines{"red 255 green 128 blue 0"});
  ASSERT_EQ(Type("define color warm as red 250 green 120 blue 10")[0].rfind("rule", 0), 0u);
  EXPECT_EQ(Type("describe warm"), Lines{"red 250 green 120 blue 10 - warm"});
  EXPECT_EQ(Type("describe the named color nearest red 255 green 128 blue 0"),
            Lines{"red 250 green 120 blue 10 - warm"});
}

// Folders and files: the assistant's folder, a folder's files and
// folders, a file's size.
TEST_F(Sentences, FoldersAndFilesAreListedAndMeasured) {
  InstallPlatformFolderSearch();
  std::string folder = (std::filesystem::temp_directory_path() / "parlune-folders-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::filesystem::create_directory(folder + "/shots");
  std::ofstream(folder + "/notes.txt") << "hello";
  std::ofstream(folder + "/plate.png") << "x";
  const std::string in = "the folder `" + folder + "`";
  const struct {
    std::string typed;
    Lines said;
  } kCases[] = {
      {"list the files in " + in + " matching `*.txt`", {"file `" + folder + "/notes.txt`"}},
      {"list the folders in " + in, {"folder `" + folder + "/shots`"}},
      {"what is the size of the file `" + folder + "/notes.txt`", {"5"}},
      {"list the files in the folder `" + folder + "/none`", {"folder did not exist"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed.c_str()), c.said) << c.typed;
  const Lines all = Type(("list the files in " + in).c_str());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NE(all[0].find("notes.txt"), std::string::npos) << all[0];
  EXPECT_NE(all[0].find("plate.png"), std::string::npos) << all[0];
  EXPECT_EQ(Type("what is the current folder")[0].rfind("folder `/", 0), 0u);
  std::filesystem::remove_all(folder);
}

// Text: measured by characters, cut, joined and compared, as typed; a text
// shown on request shows between back quotes.
TEST_F(Sentences, TextIsMeasuredCutJoinedAndCompared) {
  const Typed kCases[] = {
      {"show `Hello World`", {"`Hello World`"}},
      {"what is `Hello`", {"Hello"}},
      {"what is the length of `a\u00e9\u20acb`", {"4"}},
      {"what is the length of `` plus 1", {"1"}},
      {"what is the first 2 characters of `a\u00e9\u20acb`", {"a\u00e9"}},
      {"what is the last 2 characters of `abc`", {"bc"}},
      {"what is the first 9 characters of `abc`", {"abc"}},
      {"what is all but the first 1 characters of `abc`", {"bc"}},
      {"what is all but the last 2 characters of `abc`", {"a"}},
      {"what is `shot` followed by `_0012`", {"shot_0012"}},
      {"what is join `a` and `b` and `c`", {"abc"}},
      {"what is `a` followed by `b` followed by `c`", {"abc"}},
      {"if `Hello` contains `ELL`, say 1", {"1"}},
      {"if `Hello` does not contain `x`, say 2", {"2"}},
      {"if `Hello` starts with `hE`, say 3", {"3"}},
      {"if `Hello` does not start with `e`, say 4", {"4"}},
      {"if `Hello` ends with `LO`, say 5", {"5"}},
      {"if `Hello` does not end with `LO`, say 6", {"ok."}},
      {"if `Hello` equals `HELLO`, say 7", {"7"}},
      {"if `\u00c9` equals `\u00e9`, say 8", {"ok."}},
      {"if `Hello` does not equal `Help`, say 9", {"9"}},
      {"what is capitalized `hello world`", {"Hello world"}},
      {"echo hello , world", {"hello, world"}},
  };
  ExpectSaid(kCases);
}

// A file's and a folder's names taken apart and put together, numbered
// files stepped through, existence asked, a folder made and entered; files
// are never deleted.
TEST_F(Sentences, PathsAreTakenApartAndFoldersMade) {
  InstallPlatformFolderSearch();
  std::string folder = (std::filesystem::temp_directory_path() / "parlune-paths-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::filesystem::create_directory(folder + "/shots");
  std::filesystem::create_directory(folder + "/notes");
  std::ofstream(folder + "/a.txt") << "hello";
  const std::string in = "the folder `" + folder + "`";
  const std::string file = "the file `" + folder + "/a.txt`";
  const struct {
    std::string typed;
    Lines said;
  } kCases[] = {
      {"say the folder of the file `/a/b/c.txt`", {"folder `/a/b`"}},
      {"what is the base of the file `/a/b/c.txt`", {"c"}},
      {"what is the extension of the file `x.tar.gz`", {"gz"}},
      {"what is the name of the folder `/a/b/`", {"b"}},
      {"say the parent of the folder `/a/b/c/`", {"folder `/a/b`"}},
      {"say the folder `/a/b/`'s subfolder `x`", {"folder `/a/b/x`"}},
      {"say the file `/v/clip.mov` with extension `mp4`", {"file `/v/clip.mp4`"}},
      {"say the file `a/b/c.txt` in the folder `/tmp`", {"file `/tmp/c.txt`"}},
      {"say the file after the file `/s/shot_0009.dpx`", {"file `/s/shot_0010.dpx`"}},
      {"say the file before the file `/s/shot10.dpx`", {"file `/s/shot09.dpx`"}},
      {"what is the path of the file `/a/b.txt`", {"/a/b.txt"}},
      {"if " + file + " exists, say 1", {"1"}},
      {"if the file `" + folder + "/none.txt` exists, say 1", {"ok."}},
      {"if " + in + " exists, say 2", {"2"}},
      {"list the folders in " + in + " matching `sh*`", {"folder `" + folder + "/shots`"}},
      {"make a folder named `made` in " + in, {"ok."}},
      {"make a folder named `made` in " + in, {"couldn't create the directory"}},
      {"delete " + file, {"deleting a file is not currently permitted"}},
      {"delete the files in " + in, {"deleting some files is not currently permitted"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed.c_str()), c.said) << c.typed;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/made"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/a.txt"));
  // The file's time, in UTC as the system keeps it, said as a moment.
  const Lines when = Type(("say the time of " + file + " at last modification").c_str());
  ASSERT_EQ(when.size(), 1u);
  EXPECT_TRUE(when[0].find(" am") != std::string::npos || when[0].find(" pm") != std::string::npos) << when[0];
  const std::filesystem::path before = std::filesystem::current_path();
  EXPECT_EQ(Type(("change the current folder to " + in).c_str()), Lines{"ok."});
  EXPECT_EQ(Type("what is the current folder"), Lines{"folder `" + std::filesystem::canonical(folder).string() + "`"});
  std::filesystem::current_path(before);
  std::filesystem::remove_all(folder);
}

// Statements: a condition, and a sentence said a number of times.
TEST_F(Sentences, ConditionsAndRepetitions) {
  EXPECT_EQ(Type("if 1 is less than 2, say 5"), Lines{"5"});
  EXPECT_EQ(Type("if 3 is less than 2 then say 5"), Lines{"ok."});
  EXPECT_EQ(Type("say 7, 3 times"), Lines{"7 7 7"});
  EXPECT_EQ(Type("say 7, 2.5 times"), Lines{"count must be an integer"});
}

// A procedure that returns a value is a phrase of that type; opened
// again, its steps are moved among and a step is put before the first; a
// sentence taken two ways is run in the way the user picks.
TEST_F(Sentences, ProceduresReturnValuesAndAreEditedAgain) {
  Type("to square a number");
  EXPECT_EQ(Type("return the number times the number"), Lines{"added"});
  const Lines finished = Type("finish");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_NE(finished[0].find("that produces a number"), std::string::npos) << finished[0];
  EXPECT_EQ(Type("what is square 9"), Lines{"81"});
  EXPECT_EQ(Type("edit square a number")[0].rfind("editing rule", 0), 0u);
  EXPECT_EQ(Type("say the current step"), Lines{"step 2"});
  Type("go to step 1");
  EXPECT_EQ(Type("say the current step"), Lines{"step 1"});
  EXPECT_EQ(Type("record"), Lines{"recording"});
  EXPECT_EQ(Type("say 5"), Lines{"inserted"});
  Type("finish");
  Type("finish editing");
  EXPECT_EQ(Type("what is square 3"), Lines{"5 9"}) << "the step put first says 5";
  const Lines two = Type("what is square 2 plus 1");
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(two.back(), "I can take this several different ways.");
  EXPECT_EQ(Type("interpretation 1"), Lines{"5 5"});
  EXPECT_EQ(Type("interpretation 2"), Lines{"5 9"});
  EXPECT_EQ(Type("interpretation 3"), Lines{"no such interpretation"});
}

// A jump to a step keeps landing on that step when a step is put in front
// of both: the step it names is renumbered with the others.
TEST_F(Sentences, AJumpKeepsItsStepWhenAStepIsPutBeforeIt) {
  Type("to skip a little");
  EXPECT_EQ(Type("say 1"), Lines{"added"});
  EXPECT_EQ(Type("go to step 4"), Lines{"added"});
  EXPECT_EQ(Type("say 2"), Lines{"added"});
  EXPECT_EQ(Type("say 3"), Lines{"added"});
  Type("finish");
  EXPECT_EQ(Type("skip a little"), Lines{"1 3"});
  Type("edit skip a little");
  Type("go to step 1");
  Type("record");
  EXPECT_EQ(Type("say 0"), Lines{"inserted"});
  Type("finish");
  Type("finish editing");
  EXPECT_EQ(Type("skip a little"), Lines{"0 1 3"});
}

// The steps of an open procedure named by position, listed, forgotten, and
// a step's jump pointed at another step.
TEST_F(Sentences, StepsAreNamedListedForgottenAndRepointed) {
  Type("to count to five");
  for (const char* step : {"say 1", "say 2", "say 3", "say 4", "say 5"}) Type(step);
  Type("finish");
  Type("edit count to five");
  const Typed kCases[] = {
      {"list all steps", {"step 1 step 2 step 3 step 4 step 5"}},
      {"say the last step", {"step 5"}},
      {"say the next to last step", {"step 4"}},
      {"say 2 th last step", {"step 4"}},
      {"go to step 3", {"ok."}},
      {"say the previous step", {"step 2"}},
      {"say the next step", {"step 4"}},
      {"say 2 steps back", {"step 1"}},
      {"say 1 steps ahead", {"step 4"}},
      {"list previous 2 steps", {"step 1 step 2"}},
      {"list next 9 steps", {"step 3 step 4 step 5"}},
      {"list steps 1 and 3", {"step 1 step 3"}},
      {"what is the current step's number", {"3"}},
      {"forget step 9", {"out of range step to delete"}},
      {"forget steps 2 and 4", {"ok."}},
  };
  ExpectSaid(kCases);
  Type("finish editing");
  EXPECT_EQ(Type("count to five"), Lines{"1 3 5"});
  EXPECT_EQ(Type("list all steps"), Lines{"no procedure being run or open for editing"});

  Type("to jump about");
  for (const char* step : {"say 1", "go to step 3", "say 2", "say 3"}) Type(step);
  Type("finish");
  EXPECT_EQ(Type("jump about"), Lines{"1 2 3"});
  Type("edit jump about");
  EXPECT_EQ(Type("change step 2's jumps from 3 to 4"), Lines{"ok."});
  EXPECT_EQ(Type("change step 2's jumps from 3 to 4"), Lines{"nothing to change"});
  Type("finish editing");
  EXPECT_EQ(Type("jump about"), Lines{"1 3"});
}

// A chain of conditions across the steps of a procedure, an early return
// with no value, and the procedure being edited named and printed.
TEST_F(Sentences, ConditionChainsAndEarlyReturnsRunInProcedures) {
  Type("to pick a number");
  EXPECT_EQ(Type("if the number is less than 2, say 1"), Lines{"added"});
  EXPECT_EQ(Type("else if the number is less than 5, say 2"), Lines{"added"});
  EXPECT_EQ(Type("otherwise say 3"), Lines{"added"});
  Type("finish");
  EXPECT_EQ(Type("pick 1"), Lines{"1"});
  EXPECT_EQ(Type("pick 3"), Lines{"2"});
  EXPECT_EQ(Type("pick 9"), Lines{"3"});
  EXPECT_EQ(Type("otherwise say 3"), Lines{"no previous conditional statement"});

  Type("to stop early");
  Type("say 1");
  EXPECT_EQ(Type("return"), Lines{"added"});
  Type("say 2");
  Type("finish");
  EXPECT_EQ(Type("stop early"), Lines{"1"});

  EXPECT_EQ(Type("edit rule 1"), Lines{"can only edit a procedure"});
  Type("edit stop early");
  const Lines printed = Type("print the current procedure");
  ASSERT_FALSE(printed.empty());
  EXPECT_NE(printed[0].find("stop early"), std::string::npos) << printed[0];
  Type("record");
  EXPECT_EQ(Type("say 3"), Lines{"added"});
  Type("finish recording");
  EXPECT_EQ(Type("say the current step"), Lines{"step 5"}) << "still open for editing";
  Type("finish editing");
  EXPECT_EQ(Type("print the current procedure"), Lines{"no current procedure"});
}

// Moments named by weekday, day of the month, month and day, a time of
// yesterday or of any day, a 24-hour time and an hour without am or pm, at
// 10:17 on Tuesday 5 March 2024.
TEST_F(Sentences, MomentsAreNamedByDayMonthAndHour) {
  FakeClock clock;
  FakeClock::SetLocal(2024, 3, 5, 10, 17);
  const Typed kCases[] = {
      {"say at 9 am today", {"9 am"}},
      {"say at 9 am yesterday", {"9 am on March 4th"}},
      {"say yesterday at 9 am", {"9 am on March 4th"}},
      {"say friday", {"10:17 am on March 8th"}},
      {"say tuesday", {"10:17 am on March 12th"}},
      {"say in 6 days", {"10:17 am on March 11th"}},
      {"say friday at 9 am", {"9 am on March 8th"}},
      {"say 9 am on friday", {"9 am on March 8th"}},
      {"say in 3 days at 5 pm", {"5 pm on March 8th"}},
      {"say the 20th", {"10:17 am on March 20th"}},
      {"say the 3rd", {"10:17 am on April 3rd"}},
      {"say march 25", {"10:17 am on March 25th"}},
      {"say 25 march", {"10:17 am on March 25th"}},
      {"say january 2", {"10:17 am on January 2nd"}},
      {"say at 1530 hours", {"3:30 pm"}},
      {"say at 3:30", {"3:30 pm"}},
      {"say at 11 o'clock", {"11 am"}},
  };
  ExpectSaid(kCases);
}

// When a rule was made, and the rules made since a moment (the ground rules
// count as made when this world was built, moments ago).
TEST_F(Sentences, RulesAreFoundByWhenTheyWereMade) {
  const Lines made = Type("define hello me as say 1");
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(made[0].rfind("rule", 0), 0u) << made[0];
  const Lines when = Type(("say the creation time of rule " + made[0].substr(4)).c_str());
  ASSERT_EQ(when.size(), 1u);
  EXPECT_TRUE(when[0].find(" am") != std::string::npos || when[0].find(" pm") != std::string::npos) << when[0];
  const Lines since = Type("list the rules made since 2 minutes ago");
  ASSERT_FALSE(since.empty());
  std::string all;
  for (const std::string& l : since) all += l + "\n";
  EXPECT_NE(all.find("hello me"), std::string::npos) << all;
  EXPECT_EQ(Type("list the rules made since in 2 days"), Lines{"asking for rules created after a time in the future"});
}

// Conditions joined and negated, said as yes or no, numbers compared for
// equality; a colour's parts and a web colour; earlier commands counted back
// and put back into the input line.
TEST_F(Sentences, ConditionsJoinAndColoursAndCommandsAreTakenApart) {
  const Typed kCases[] = {
      {"if 1 is less than 2 and 3 is less than 4, say 1", {"1"}},
      {"if 1 is less than 2 and 5 is less than 4, say 2", {"ok."}},
      {"if 5 is less than 2 or 3 is less than 4, say 3", {"3"}},
      {"if not 5 is less than 2, say 4", {"4"}},
      {"say 1 is less than 2", {"yes"}},
      {"say 2 is 2", {"yes"}},
      {"say 2 is not 2", {"no"}},
      {"what is the red of red 255 green 128 blue 0", {"255"}},
      {"what is the green of red 255 green 128 blue 0", {"128"}},
      {"what is the blue of red 255 green 128 blue 7", {"7"}},
      {"define color sunset as web 0xFF8000", {}},
      {"describe sunset", {"red 255 green 128 blue 0 - sunset"}},
      {"say 41", {"41"}},
      {"say 42", {"42"}},
      {"show 2 commands ago", {"say 41"}},
  };
  for (const auto& c : kCases) {
    const Lines said = Type(c.typed);
    if (!c.said.empty()) {
      EXPECT_EQ(said, c.said) << c.typed;
    }
  }
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTyped, "retrieve the last command", 0, nullptr));
  const std::vector<ChatRequest> requests = ChatRequests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), ChatRequest{kChatSetInput, "show 2 commands ago"}),
            requests.end())
      << "the command goes back into the input line";
}

// A colour a rule holds is listed and printed red first, as it was given
// and as "describe" says it.
TEST_F(Sentences, ColoursAreListedAsTheyWereGiven) {
  ASSERT_TRUE(MadeOneRule("define color clay as red 180 green 90 blue 60"));
  ASSERT_TRUE(MadeOneRule("define color ink as web 0x102030"));
  const struct {
    const char* typed;
    const char* shown;
  } kCases[] = {
      {"list my rules", "clay   (LLgetnmv)   => #B45A3C."},
      {"list my rules", "ink   (LLgetnmv)   => #102030."},
      {"print rule about clay", "clay   (LLgetnmv)   => #B45A3C."},
      {"list rules for ink", "ink   (LLgetnmv)   => #102030."},
      {"describe clay", "red 180 green 90 blue 60 - clay"},
      {"describe ink", "red 16 green 32 blue 48 - ink"},
  };
  for (const auto& c : kCases) {
    const Lines said = Type(c.typed);
    EXPECT_NE(std::find(said.begin(), said.end(), c.shown), said.end())
        << c.typed << " said " << testing::PrintToString(said);
  }
}

// Rules named by number in a list, by whose they are, by the procedure they
// use and by their marks; deleted and forgotten together.
TEST_F(Sentences, RulesAreListedByWhoseTheyAreAndDeletedTogether) {
  const std::string a = RuleNumber("define greet me as say 42"), b = RuleNumber("define wave me as say 7"),
                    c = RuleNumber("define nod me as say 1");
  const std::string both = "rules " + a + " and " + b;
  std::string listed = Joined("list " + both);
  EXPECT_NE(listed.find("greet me"), std::string::npos) << listed;
  EXPECT_NE(listed.find("wave me"), std::string::npos) << listed;
  listed = Joined("list my rules");
  EXPECT_NE(listed.find("nod me"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("what is"), std::string::npos) << "a ground rule among mine: " << listed;
  EXPECT_NE(Joined("list ground rules").find("what is a number"), std::string::npos);
  EXPECT_NE(Joined("list rules using `LLabout`").find("about"), std::string::npos);
  EXPECT_NE(Joined("list rules marked `NothingRule`").find("RLnothing"), std::string::npos);
  EXPECT_NE(Joined("list rules making a number").find("a number plus a number"), std::string::npos);
  EXPECT_NE(Joined("list facts about a string").find("the tamsel string for a camera"), std::string::npos);
  EXPECT_NE(Joined("list every rule").find("greet me"), std::string::npos);
  EXPECT_EQ(Type("delete rules 1 and 2"),
            Lines{"2 of these rules are ground rules: ground rules cannot be deleted or forgotten, so none was."});
  EXPECT_EQ(Type(("delete " + both).c_str()), Lines{"ok."});
  EXPECT_EQ(Type("greet me"), Lines{"Sorry, I don't understand. "});
  EXPECT_EQ(Type(("forget rules " + c + " and " + c).c_str()), Lines{"ok."});
  EXPECT_EQ(Type("nod me"), Lines{"Sorry, I don't understand. "});
}

// The console shows the engine's trace while it is on: a sentence's
// execution time among it; off, a sentence prints nothing there.
TEST_F(Sentences, TheTraceIsTurnedOnAndOff) {
  const auto traced = [this](const char* sentence) {
    Type(sentence);
    for (const std::string& l : ConsoleLines())
      if (l.rfind("Execution time: ", 0) == 0) return true;
    return false;
  };
  EXPECT_FALSE(traced("what is 1 plus 2"));
  EXPECT_EQ(Type("trace on"), Lines{"ok."});
  EXPECT_TRUE(traced("what is 1 plus 2"));
  EXPECT_EQ(Type("trace off"), Lines{"ok."});
  EXPECT_FALSE(traced("what is 1 plus 2"));
  Type("debug 2");
  EXPECT_EQ(w.traceLevel, 2);
  Type("debug 0");
  EXPECT_EQ(w.traceLevel, 0);
}

// Rules found by their words: exactly those words, or the one rule that
// holds them.
TEST_F(Sentences, RulesAreFoundByTheirWords) {
  Type("define wave to me as say 7");
  Type("define wave back as say 8");
  EXPECT_TRUE(AnyStartsWith(Type("list rules for wave to me"), "ok."));
  const Lines printed = Type("print rule about wave back");
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed[0].rfind("wave back ", 0), 0u) << printed[0];
  EXPECT_EQ(Type("print rule about wave"), Lines{"more than one matching rule"});
  EXPECT_EQ(Type("print rule about zebra crossing"), Lines{"no matching rule"});
  EXPECT_EQ(Type("list the hidden rules"), Lines{"ok."});
}

// A rule taught by talking is forgotten by its number, and its sentence
// is no longer understood.
TEST_F(Sentences, ATaughtRuleIsListedAndDeleted) {
  const Lines made = Type("define wave to me as say 7");
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(made[0].rfind("rule", 0), 0u) << made[0];
  EXPECT_EQ(Type("wave to me"), Lines{"7"});
  Type(("delete rule " + made[0].substr(4)).c_str());
  EXPECT_TRUE(AnyStartsWith(Type("wave to me"), "Sorry"));
}

// A procedure taught by talking: its name's "a number" is a parameter,
// which its steps call "the number"; it runs with the number given.
TEST_F(Sentences, ARecordedProcedureTakesItsParameter) {
  const Lines made = Type("to greet a number");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind("recording procedure for \"greet a number\" rule", 0), 0u) << made[0];
  EXPECT_EQ(Type("say the number"), Lines{"added"});
  EXPECT_EQ(Type("say the number plus 1"), Lines{"added"});
  EXPECT_EQ(Type("frobnicate the number"), Lines{"Sorry, I don't understand. (not recorded)"});
  const Lines finished = Type("finish");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].rfind("finished recording procedure for rule", 0), 0u) << finished[0];
  EXPECT_EQ(Type("greet 5"), Lines{"5 6"});
  EXPECT_EQ(Type("greet 2 plus 3"), Lines{"5 6"}) << "the argument is evaluated once, before the steps";
  // Words that name no type stay words of the name.
  Type("to wave a flag");
  Type("say 9");
  Type("finish");
  EXPECT_EQ(Type("wave a flag"), Lines{"9"});
}

}  // namespace

// A definition answers with the names of the rules it made, one line of
// "ruleN" words.
static void ExpectRuleNames(const std::vector<std::string>& said, const char* typed, size_t rules) {
  ASSERT_EQ(said.size(), 1u) << typed;
  std::istringstream names(said[0]);
  size_t count = 0;
  for (std::string name; names >> name; ++count) EXPECT_EQ(name.rfind("rule", 0), 0u) << typed << ": " << said[0];
  EXPECT_EQ(count, rules) << typed << ": " << said[0];
}

// A category's current item is said, moved and cleared in sentences; "my
// project" is nothing until the user says what they are working on.
TEST_F(Sentences, ACategoryHasItemsAndACurrentOne) {
  // Two rules for a category, one for an item.
  const struct {
    const char* typed;
    size_t rules;
  } kDefinitions[] = {
      {"define category project", 2},
      {"define a project named alpha", 1},
      {"define a project named blue sky", 1},
  };
  for (const auto& d : kDefinitions) ExpectRuleNames(Type(d.typed), d.typed, d.rules);
  const Typed kCases[] = {
      {"describe my project", {"none"}},
      {"i am working on alpha", {"ok."}},
      {"describe my project", {"alpha"}},
      {"i am working on blue sky", {"ok."}},
      {"describe my project", {"blue sky"}},
      {"describe alpha", {"alpha"}},
      {"i am not working on any project", {"ok."}},
      {"describe my project", {"none"}},
  };
  ExpectSaid(kCases);
}

// A warning of the user's own shown after the answer, an error of their
// own in its place (a procedure stops at it), and words run together into
// one name.
TEST_F(Sentences, WarningsErrorsAndNamesOfTheUsersOwn) {
  for (const char* step : {"to check a number", "say the number", "warn `look at the lens`", "finish", "to twice a number",
                           "say the number times 2", "if the number is greater than 3, fail `too big`", "say 7", "finish"})
    Type(step);
  const Typed kCases[] = {
      {"warn `the lens is not set`", {"the lens is not set"}},
      {"check 5", {"5 look at the lens"}},
      {"fail `too few solved trackers`", {"too few solved trackers"}},
      {"if 1 is less than 2, fail `stop here`", {"stop here"}},
      {"if 2 is less than 1, fail `stop here`", {"ok."}},
      {"twice 2", {"4 7"}},
      {"twice 5", {"10 too big"}},  // the steps after the failure do not run
      {"fail 3", {"Sorry, I don't understand. "}},
      {"what is shot 12 take 3 as one word", {"Shot12take3"}},
      {"what is blue sky as one word", {"Bluesky"}},
      {"what is the length of blue sky as one word", {"7"}},
  };
  ExpectSaid(kCases);
}

// A rule applies only in its context: given to new rules or to named ones,
// asked about, described, listed by, and re-decided on request.
TEST_F(Sentences, RulesApplyOnlyInTheirContexts) {
  static std::string login;
  login = "tester";
  struct TestLogin {
    std::string (*const saved)() = gLoginName;
    TestLogin() { gLoginName = [] { return login; }; }
    ~TestLogin() { gLoginName = saved; }
  } testLogin;
  char address[32] = {};
  const bool machineKnown = GetMACAddress(address) == 1;
  const Lines onThisMachine = machineKnown ? Lines{"yes"} : Lines{"can't get machine"};
  const Lines no = {"Sorry, I don't understand. "};
  w.axisMode = 2;
  const Typed kAsked[] = {
      {"say a rule applies always", {"yes"}},
      {"say a rule applies never", {"no"}},
      {"say a rule applies on macosx and not on windows", {"yes"}},
      {"say a rule applies on linux or never", {"no"}},
      {"say a rule applies for me", {"yes"}},
      {"say a rule applies for this login", {"yes"}},
      {"say a rule applies on this machine", onThisMachine},
      {"say a rule applies in axis mode 2.5", {"yes"}},  // halves go to even
      {"say a rule applies in axis mode 3.5", {"no"}},
      {"if a rule applies for me, say 5", {"5"}},
      {"describe the context of new rules", {"always"}},
      {"describe not for this login", {"not login tester"}},
      {"describe in axis mode 2", {"axis mode 2"}},
      {"say a rule applies in axis mode tomorrow", no},
      {"describe the context of rule 99999", {"no such rule number"}},
  };
  ExpectSaid(kAsked);

  // New rules take the context for new rules until it is always again.
  EXPECT_EQ(Type("new rules apply for this login"), Lines{"ok."});
  EXPECT_EQ(Type("describe the context of new rules"), Lines{"login tester"});
  const std::string wave = RuleNumber("define wave me as say 7");
  EXPECT_EQ(Type("new rules apply always"), Lines{"ok."});
  const std::string greet = RuleNumber("define greet me as say 42");
  EXPECT_EQ(Type(("describe the context of rule " + wave).c_str()), Lines{"login tester"});
  EXPECT_EQ(Type(("describe the context of rule " + greet).c_str()), Lines{"always"});
  EXPECT_NE(Joined("list rules applying for this login").find("wave me"), std::string::npos);

  // A named rule's context, exact and in part.
  const std::string ruleGreet = "rule " + greet;
  EXPECT_EQ(Type((ruleGreet + " should apply for me and on macosx").c_str()), Lines{"rule" + greet});
  EXPECT_NE(Joined("list rules about on macosx").find("greet me"), std::string::npos);
  EXPECT_EQ(Joined("list rules applying on macosx").find("greet me"), std::string::npos);
  EXPECT_EQ(Type("greet me"), Lines{"42"});
  EXPECT_EQ(Type((ruleGreet + " should apply never").c_str()), Lines{"rule" + greet});
  EXPECT_EQ(Type("greet me"), no);
  EXPECT_NE(Joined("list rules applying never").find("greet me"), std::string::npos);
  // A context of one word after "rules about" is that word of the rules'
  // sentences, as for any other word; it is not a second reading.
  for (const char* word : {"always", "never"}) {
    const std::string listed = Joined(std::string("list rules about ") + word);
    EXPECT_NE(listed.find(std::string(word) + "   (CTX"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("greet me"), std::string::npos) << listed;
  }
  // A rule that never applies is found again by its context.
  EXPECT_EQ(Type("rules applying never should apply always"), Lines{"rule" + greet});
  EXPECT_EQ(Type("greet me"), Lines{"42"});
  const std::string both = "rules " + greet + " and " + wave;
  EXPECT_EQ(Type(("make each of " + both + " apply not for me").c_str()), Lines{"ok."});
  EXPECT_EQ(Type("greet me"), no);
  EXPECT_EQ(Type("wave me"), no);
  EXPECT_EQ(Type(("make each of " + both + " apply for this login").c_str()), Lines{"ok."});
  EXPECT_EQ(Type("wave me"), Lines{"7"});

  // A login context keeps its verdict until the rules are checked again.
  login = "other";
  EXPECT_EQ(Type("wave me"), Lines{"7"});
  EXPECT_EQ(Type(("check the context of rule " + wave).c_str()), Lines{"ok."});
  EXPECT_EQ(Type("wave me"), no);
  EXPECT_EQ(Type("greet me"), Lines{"42"});
  EXPECT_EQ(Type("check contexts"), Lines{"ok."});
  EXPECT_EQ(Type("greet me"), no);
  login = "tester";
  EXPECT_EQ(Type(("check the contexts of " + both).c_str()), Lines{"ok."});
  EXPECT_EQ(Type("greet me"), Lines{"42"});
  EXPECT_EQ(Type("wave me"), Lines{"7"});
  login = "";
  EXPECT_EQ(Type("say a rule applies for this login"), Lines{"can't get username"});
}

// Rules that apply only while the user works on an item of a category
// follow the current item; "this project" is the item current when said.
TEST_F(Sentences, RulesApplyWhileTheUserWorksOnAnItem) {
  Type("define category project");
  Type("define a project named alpha");
  Type("define a project named beta");
  const Lines no = {"Sorry, I don't understand. "};
  const Typed kCases[] = {
      {"say a rule applies in this project", {"you haven't said which you are working on now"}},
      {"say a rule applies while working on my project", {"undefined category item"}},
      {"say a rule applies while working on alpha", {"no"}},
      {"say a rule applies in this banana", no},
      {"i am working on alpha", {"ok."}},
      {"say a rule applies while working on alpha", {"yes"}},
      {"say a rule applies while working on beta", {"no"}},
      {"new rules apply in this project", {"ok."}},
      {"describe the context of new rules", {"working on alpha"}},
      {"define nod me as say 1", {}},  // the rule's name, checked below
      {"new rules apply always", {"ok."}},
      {"nod me", {"1"}},
      {"i am working on beta", {"ok."}},
      {"nod me", no},
      {"say a rule applies while working on my project", {"yes"}},
      {"i am working on alpha", {"ok."}},
      {"nod me", {"1"}},
      {"i am not working on any project", {"ok."}},
      {"nod me", no},
  };
  for (const auto& c : kCases) {
    if (c.said.empty())
      ASSERT_TRUE(MadeOneRule(c.typed));
    else
      EXPECT_EQ(Type(c.typed), c.said) << c.typed;
  }
}

// "when ..., ..." teaches a rule for a kind of note from the main program;
// while it runs, the note's parts are read in words, and the last note of
// each kind is remembered after it.
TEST_F(Sentences, EventRulesReactToTheMainProgramsNotes) {
  const struct {
    const char* phrase;
    int kind;
    const char* words;
  } kKinds[] = {
      {"a window opens", 4, "window opened"},         {"a window closes", 5, "window closed"},
      {"quillmere is moved", 7, "quillmere moved"},   {"quillmere is hidden", 8, "quillmere hidden"},
      {"the selection changes", 10, "selection changed"}, {"quillmere is restored", 12, "quillmere restored"},
      {"a solve is completed", 14, "solve completed"}, {"a control is used", 36, "window control"},
      {"a menu command is chosen", 37, "menu command"},
  };
  for (const auto& k : kKinds) ASSERT_TRUE(MadeOneRule(std::string("when ") + k.phrase + ", describe the event's type"));
  for (const auto& k : kKinds) {
    Note(k.kind, 0, "main window|Open");
    EXPECT_EQ(ConversationLines(), Lines{k.words}) << k.phrase;
  }

  // Before any note of their kind the last ones are not there; outside an
  // event rule the typed line is the event, and has no control.
  const Typed kBefore[] = {
      {"say the last window's number", {"no last window id?"}},
      {"say the last control's number", {"no last control available?"}},
      {"show the event's control name", {"event's control name currently unavailable"}},
      {"say the event's window number", {"event's window id currently unavailable"}},
      {"say the event's menu command number", {"event's menu command currently unavailable"}},
      {"describe window opened", {"window opened"}},
  };
  ExpectSaid(kBefore);

  for (const char* rule : {"when a control is used, show the event's control name",
                           "when a control is used, show the event's control class",
                           "when a control is used, show the event's window name",
                           "when a control is used, show the event's full name",
                           "when a control is used, say the event's control number",
                           "when a control is used, say the event's notification code",
                           "when a menu command is chosen, show the event's menu command name",
                           "when a menu command is chosen, say the event's menu command number",
                           "when a window opens, say the event's window number",
                           "when a window closes, describe the event's window"})
    Type(rule);
  Note(36, 1005 | 1 << 16, "Solver|Go|BUTTON");
  EXPECT_EQ(ConversationLines(),
            (Lines{"window control", "`Go`", "`BUTTON`", "`Solver`", "`Solver|Go|BUTTON`", "1005", "1"}));
  EXPECT_EQ(Type("say the last control's number"), Lines{"1005"}) << "the low half of the note's value";
  Note(4, 3, "Preferences");
  EXPECT_EQ(ConversationLines(), (Lines{"window opened", "3"}));
  Note(37, 40100, "main window|Open");
  EXPECT_EQ(ConversationLines(), (Lines{"menu command", "`Open`", "40100"}));
  // The window atom is made from the note's window handle.
  ClearChatLines();
  w.ProcessHot(new HotLine(5, FakeWindows::Hex(kDialog).c_str(), 3, "Preferences"));
  const Lines closed = ConversationLines();
  ASSERT_EQ(closed.size(), 2u) << testing::PrintToString(closed);
  EXPECT_EQ(closed[0], "window closed");
  EXPECT_NE(closed[1].find(" named `Preferences` Class `Dialog`"), std::string::npos) << closed[1];
  const Typed kAfter[] = {
      {"say the last menu command's number", {"40100"}},
      {"show the last menu command's name", {"`Open`"}},
      {"show the full name of the last control or menu command", {"`main window|Open`"}},
      // The menu command cleared the control but for its class.
      {"say the last control's number", {"no last control available?"}},
      {"show the last control's name", {"``"}},
      {"show the last control's class", {"`BUTTON`"}},
      {"say the last window's number", {"3"}},
      {"show the last window's name", {"`Preferences`"}},
  };
  ExpectSaid(kAfter);
}

// "say" says an event's text as its words, where "show" shows it quoted.
TEST_F(Sentences, AnEventRuleSaysTheWindowsName) {
  ASSERT_TRUE(MadeOneRule("when a window opens, say the event's window name"));
  Note(4, 3, "Preferences");
  EXPECT_EQ(ConversationLines(), Lines{"Preferences"});
  EXPECT_EQ(Type("say `Preferences` followed by `!`"), Lines{"Preferences!"});
  // Through the procedure that says any text, as "say" of a yes or no does.
  RAtomList body;
  body.Add(w.NewWord("say"));
  body.Add(w.NewNonTerm("string"));
  RCLRule probe(Stock(kStockNtSentence), body, nullptr);
  const RCLRule* rule = w.rules->FindByExample(&probe);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->outcome, w.FindProc("BLprint", 0));
}

// The main program's solve request, crash and close reach rules taught for
// them as well; a solve request still runs the solver.
TEST_F(Sentences, EventRulesReactToASolveRequestACrashAndAClose) {
  const struct {
    const char* phrase;
    int kind;
    Lines said;
  } kKinds[] = {
      {"a solve is requested", 13, {"solve requested"}},
      {"quillmere crashes", 11, {"quillmere crashed"}},
      {"quillmere is closed", 9, {"quillmere closed"}},
  };
  for (const auto& k : kKinds) {
    ASSERT_TRUE(MadeOneRule(std::string("when ") + k.phrase + ", describe the event's type"));
    Sent();
    Note(k.kind, 0);
    EXPECT_EQ(ConversationLines(), k.said) << k.phrase;
    const Lines sent = Sent();
    const bool solves = std::any_of(sent.begin(), sent.end(),
                                    [](const std::string& l) { return l.find("RUNSOLVER") != std::string::npos; });
    EXPECT_EQ(solves, k.kind == 13) << k.phrase << testing::PrintToString(sent);
  }
}

// The rules of one note run oldest first, until one says the event is
// handled; "at startup, ..." runs when the assistant starts.
TEST_F(Sentences, AnEventHandledStopsTheLaterRulesAndStartupHasItsOwn) {
  for (const char* rule : {"when the selection changes, say 1", "when the selection changes, stop handling the event",
                           "when the selection changes, say 3", "at startup, echo welcome back"})
    EXPECT_TRUE(MadeOneRule(rule));
  Note(10, 0);
  EXPECT_EQ(ConversationLines(), Lines{"1"});
  ClearChatLines();
  w.ProcessHot(new HotLine(44, "startup", 0, nullptr));
  EXPECT_EQ(ConversationLines(), Lines{"welcome back"});
}

// "wait for ..." takes the notes queued ahead of the one it waits for as
// usual, then runs its sentence with that one; a typed line waited for is
// the answer, not a request, and is kept as the last input line.
TEST_F(Sentences, AWaitRunsItsSentenceWithTheEventItWaitedFor) {
  w.eventQueue->SendSnoop(10, nullptr, 0, nullptr, false);
  EXPECT_EQ(Type("wait for selection changed, describe the event's type"), Lines{"selection changed"});
  w.eventQueue->SendInput("hello there", kHotTyped);
  EXPECT_EQ(Type("wait for user input, show the event's input line"), Lines{"`hello there`"});
  EXPECT_EQ(Type("show the last input line"), Lines{"`hello there`"});
  Type("when a window opens, say 4");
  w.eventQueue->SendSnoop(4, nullptr, 2, "Preferences", false);
  w.eventQueue->SendSnoop(14, nullptr, 0, nullptr, false);
  EXPECT_EQ(Type("wait for solve completed"), (Lines{"4", "ok."}));
  EXPECT_EQ(w.eventQueue->TakePending(), nullptr) << "the wait took its event";
}

namespace {

// A sentence's outcome as its answer: the text wanted, or its start when
// that ends in "...".
void ExpectAnswers(const Lines& said, const Lines& want, const char* typed) {
  Lines got = said;
  if (got.size() == 1 && want.size() == 1 && want[0].size() > 3 &&
      want[0].compare(want[0].size() - 3, 3, "...") == 0)
    got[0] = got[0].substr(0, std::min(got[0].size(), want[0].size() - 3)) + "...";
  EXPECT_EQ(got, want) << typed;
}

// What the assistant adds to an answer reads as sentences of its own: a
// timer that cannot repeat says so on its own line before its words, a
// phrase whose rule was deleted is named, "say" with plain words is
// offered again with "echo", and a rules file read back says once how
// many rules it gave.
TEST_F(Sentences, NotesAndHintsAreSentencesOfTheirOwn) {
  FakeClock clock;
  FakeClock::SetLocal(2024, 3, 5, 10, 17);
  const std::string greet = RuleNumber("define greet me as echo hi");
  for (const char* step : {"to hail me", "greet me", "finish"}) Type(step);
  const std::string deleted = "The rule of \"greet me\", rule" + greet + ", was deleted.";
  const Typed kCases[] = {
      {"in 1 minute, say hello",
       {"Sorry, I don't understand. \"say\" needs a value; to have words said as they are, try "
        "\"in 1 minute, "
        "echo hello\"."}},
      {"define wave as say hi there",
       {"Sorry, I don't understand. \"say\" needs a value; to have words said as they are, try "
        "\"define wave as "
        "echo hi there\"."}},
      // The numbers as they were typed, not as they read.
      {"at frame 2.50, say wide 0x1F and 2.5 and 1e3 tall 007",
       {"Sorry, I don't understand. \"say\" needs a value; to have words said as they are, try "
        "\"at frame 2.50, echo wide 0x1F and 2.5 and 1e3 tall 007\"."}},
      {"in 1 minute, echo hello", {"timer1"}},
      {"remind me every 0 minutes to say hi", {"timer2"}},
  };
  ExpectSaid(kCases);
  EXPECT_TRUE(MadeOneRule("define wave as echo hi there"));
  Type(("forget rule " + greet).c_str());
  EXPECT_EQ(Type("hail me"), (Lines{deleted, "can't find rule to execute"}));
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTick, nullptr, 0, nullptr));
  EXPECT_EQ(ConversationLines(),
            (Lines{"A timer whose repetition does not move time on fires once and is forgotten.",
                   "it is time to say hi"}));

  const std::string folder = testing::TempDir() + "readback";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/taught.plu";
  std::ofstream(file)
      << "define wink as echo yes.\ndefine nod as echo no.\ndefine blink as echo maybe.\n";
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotRunFile, file.c_str(), 0, nullptr));
  EXPECT_EQ(ConversationLines(), Lines{"Read back 3 rules from taught.plu."});
  EXPECT_EQ(Type("nod"), Lines{"no"});
  std::filesystem::remove_all(folder);
}

// The statements of the user's rules file, read at the start (a world
// rebuilt from it), are performed as every sentence is: each takes its
// number, which only grows, so the first sentence typed comes after them.
TEST_F(Sentences, CommandNumbersOnlyGrowThroughARebuildFromTheRulesFile) {
  const std::string folder = testing::TempDir() + "rebuilt";
  std::filesystem::create_directories(folder);
  char* const saved = UserFolder;
  UserFolder = const_cast<char*>(folder.c_str());
  const std::string file = folder + "/parlune_my_rules.plu";
  std::ofstream(file) << "define wink as echo yes.\ndefine nod as echo no.\ndefine blink as echo maybe.\n";
  w.ProcessHot(new HotLine(kHotRunFile, file.c_str(), 0, nullptr));
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTyped, "nod", 0, nullptr));
  EXPECT_EQ(ConversationLines(), (Lines{"You [Command 4]: nod", "Parlune[4]: no"}));
  EXPECT_EQ(Type("list all commands"), (Lines{"command 1 (define wink as echo yes) command 2 (define nod as echo no) "
                                               "command 3 (define blink as echo maybe) command 4 (nod)"}));
  UserFolder = saved;
  std::filesystem::remove_all(folder);
}

}  // namespace

// "trying to ... succeeds" is yes unless the sentence fails, and the
// sentence still does what it does.
TEST_F(Sentences, ASentenceIsTriedAsACondition) {
  const Typed kCases[] = {
      {"say trying to say 1 succeeds", {"1 yes"}},
      {"say trying to describe timer 9 succeeds", {"no"}},
      {"if trying to print rule 99999 succeeds, say 2", {"ok."}},
      {"if trying to go to frame 2 succeeds, say 3", {"3"}},
  };
  for (const auto& c : kCases) ExpectAnswers(Type(c.typed), c.said, c.typed);
}

// "immediately ..." runs at once while a procedure is recorded, and is not
// one of its steps; outside recording it is the sentence itself.
TEST_F(Sentences, ASentenceRunsAtOnceWhileRecording) {
  const Typed kCases[] = {
      {"immediately say 5", {"5"}},
      {"to triple a number", {"recording procedure for \"triple a number\"..."}},
      {"immediately say 6", {"6"}},
      {"say the number times 3", {"added"}},
      {"finish", {"finished recording procedure..."}},
      {"triple 2", {"6"}},
  };
  for (const auto& c : kCases) ExpectAnswers(Type(c.typed), c.said, c.typed);
}

// Values, input substitutions, canned replies and stand-ins taught in
// sentences; each definition answers with the name of the one rule it made.
TEST_F(Sentences, ValuesSubstitutionsAndRepliesAreTaughtInSentences) {
  const char* const kDefinitions[] = {
      "let \"the clip length\" be a number worth 240",
      "let \"my greeting\" be a string worth `hello there`",
      "let the value 24 be a number called \"the frame rate\"",
      "set input substitution for pls to plus",
      "answer \"thank you\" with \"you are welcome\"",
      "answer \"nice work\" with \"thanks a lot\"",
      "answer \"tea time\" with \"have an apple or some tea\"",
      "answer cheers with see you",
      "let a number stand for a size",
  };
  for (const char* typed : kDefinitions) ASSERT_TRUE(MadeOneRule(typed));
  const Typed kCases[] = {
      {"what is the clip length plus 1", {"241"}},
      {"show my greeting", {"`hello there`"}},
      {"what is the frame rate times 2", {"48"}},
      {"what is 2 pls 3", {"5"}},
      {"thank you", {"you are welcome"}},
      {"nice work", {"thanks a lot"}},
      {"tea time", {"have an apple or some tea"}},
      {"cheers", {"see you"}},
      // A size may be given as a number.
      {"list rules making a size", {"a number   (LLarg1)", "ok."}},
      // A value of the wrong kind is no sentence.
      {"let the value `x` be a number called \"the frame rate\"", {"Sorry, I don't understand. "}},
  };
  ExpectSaid(kCases);
}

// A rule named by its name as a word, by what it makes from what, the type
// a rule makes, and a rule's precedence and selection precedence set,
// copied, read and listed by tag.
TEST_F(Sentences, RulesAreNamedAndTheirPrecedencesSetReadAndListed) {
  const Lines made = Type("let a number stand for a size");
  ASSERT_EQ(made.size(), 1u);
  const std::string size = made[0].substr(4);
  const struct {
    std::string typed;
    Lines said;
  } kCases[] = {
      {"print rule9", {"a number plus a number   (EXadd) prec 10 arithmetic", "ok."}},
      // The name of no rule does not parse as a rule.
      {"print rule99999", {"Sorry, I don't understand. "}},
      {"list rules making the product of rule " + size, {"a number   (LLarg1)", "ok."}},
      {"list rules making the product of rule 99999", {"no such rule number"}},
      // The newest rule that makes the one from the other alone.
      {"print rule making a size from a number", {"a number   (LLarg1)", "ok."}},
      {"print rule making a size from a string", {"no matching rule"}},
      {"print rule making a solvestate from solved", {"solved   (LLgetnmv)   => 1.0000000000000000e+00.", "ok."}},
      {"precedence of rule 9", {"arithmetic 10"}},
      {"selection precedence of rule 9", {"0"}},
      {"give to rule 5 precedence 7 arithmetic", {"ok."}},
      {"precedence of rule 5", {"arithmetic 7"}},
      {"give to rule 6 the precedence of rule 10", {"ok."}},
      {"precedence of rule 6", {"arithmetic 10"}},
      {"give to rule 6 the precedence of rule 4", {"rule has no precedence to use"}},
      {"among alternatives give rule 6 precedence 3 fast", {"ok."}},
      {"selection precedence of rule 6", {"fast 3"}},
      {"among alternatives give rule 7 the precedence of rule 4", {"rule has no selection precedence to use"}},
      {"list rules with selection precedence tag fast",
       {"what is a number   (LLarg3) prec 10 arithmetic select 3 fast", "ok."}},
      {"give to rules 12 and 13 precedence 40 slow", {"ok."}},
      {"among alternatives give rules 12 and 13 the precedence of rule 6", {"ok."}},
      {"list rules with precedence tag slow",
       {"a number divided by a number   (EXdiv) prec 40 slow select 3 fast",
        "a number mod a number   (EXmod) prec 40 slow select 3 fast", "ok."}},
      {"give to rules 12 and 13 the precedence of rule 9", {"ok."}},
      {"list rules with precedence tag slow", {"ok."}},
      {"list rules with precedence tag nothing", {"ok."}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed.c_str()), c.said) << c.typed;
}

// Rules found by what their stored sentences say, with wildcards, and the
// broken rules whose sentences no longer parse.
TEST_F(Sentences, RulesAreFoundByTheirMeaningAndTheUnrepairableListed) {
  const Lines value = Type("let \"the clip length\" be a number worth 240");
  ASSERT_EQ(value.size(), 1u);
  Type("define greet me as say 42");
  Type("define show length as say the clip length");
  const struct {
    std::string typed;
    Lines said;
  } kCases[] = {
      {"list rules meaning \"say 42\"", {"greet me   ($EXmeans)   => say 42.", "ok."}},
      {"list rules meaning \"say any_number\"", {"greet me   ($EXmeans)   => say 42.", "ok."}},
      {"list rules meaning \"say any_string\"", {"ok."}},
      {"list the unrepairable rules", {"ok."}},
      {"forget " + value[0], {"ok."}},
      {"list the unrepairable rules", {"show length   ($EXmeans)   => say the clip length.", "ok."}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed.c_str()), c.said) << c.typed;
}

// Polite wrappers pass the sentence's answer through; the launch is asked
// about, the regression trace turned on and off, the window restored.
TEST_F(Sentences, ThePoliteFormsTheLaunchQuestionAndTheRegressionTrace) {
  const Typed kCases[] = {
      {"could you please say 5", {"5"}},
      {"i would like you to say 6", {"6"}},
      {"could you please frobnicate", {"Sorry, I don't understand. "}},
      {"did you launch quillmere", {"no"}},
      {"if you launched quillmere, say 1", {"ok."}},
      {"if not you launched quillmere, say 2", {"2"}},
  };
  ExpectSaid(kCases);
  w.launchedMain = 1;
  EXPECT_EQ(Type("did you launch quillmere"), Lines{"yes"});

  // While the regression trace is on, the console shows each sentence's
  // input words.
  const struct {
    const char* typed;
    bool traced;
  } kTrace[] = {{"say 3", false}, {"regression 1", true}, {"regression 0", false}};
  for (const auto& t : kTrace) {
    Type(t.typed);
    Type("say 3");
    EXPECT_EQ(AnyStartsWith(ConsoleLines(), "Input: say 3"), t.traced) << t.typed;
  }

  Type("unhide");
  bool restored = false;
  for (const ChatRequest& r : ChatRequests()) restored = restored || r.kind == kChatRestore;
  EXPECT_TRUE(restored);
}

// Quitting asks the main program to quit as well and saves the rules;
// exiting without saving leaves the main program and the rules file alone.
TEST_F(Sentences, QuitEndsTheMainProgramTooAndExitWithoutSavingSavesNothing) {
  const std::string folder = testing::TempDir() + "/quitsentences";
  std::filesystem::create_directories(folder);
  const std::string worldFile = folder + "/world.xml";
  const struct {
    const char* typed;
    bool quitsMain, saves;
  } kCases[] = {{"exit without saving", false, false}, {"quit quillmere", true, true}};
  for (const auto& c : kCases) {
    std::filesystem::remove(worldFile);
    w.worldPath = worldFile.c_str();
    // Each ends the assistant: started again for the next.
    w.running.store(1);
    w.interrupt.store(0);
    Sent();
    EXPECT_EQ(Type(c.typed), Lines{"ok."}) << c.typed;
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "QUIT") != sent.end(), c.quitsMain) << c.typed;
    EXPECT_EQ(std::filesystem::exists(worldFile), c.saves) << c.typed;
    EXPECT_EQ(w.running.load(), 0) << c.typed;
    bool closes = false;
    for (const ChatRequest& r : ChatRequests()) closes = closes || r.kind == kChatQuit;
    EXPECT_TRUE(closes) << c.typed;
  }
  std::filesystem::remove_all(folder);
}

// A command run again by its number, a reading of a sentence taken two
// ways picked by its place, frames listed by number and texts run
// together into one name.
TEST_F(Sentences, CommandsAgainReadingsByPlaceFramesByNumberAndNames) {
  for (const char* step : {"to square a number", "return the number times the number", "finish"}) Type(step);
  const Typed kCases[] = {
      {"say 5", {"5"}},
      {"the last command again", {"5"}},
      {"command 999 again", {"command not available"}},
      {"what is square 2 plus 1", {}},  // taken two ways: 4 plus 1, or square 3
      {"1st interpretation", {"5"}},
      {"2nd interpretation", {"9"}},
      {"3rd interpretation", {"no such interpretation"}},
      {"on frames 2 and 5, say the current frame", {"frame 2 frame 5"}},
      {"on frames 2 and 2.5, say the current frame", {"Some negative or non-integer frame numbers were ignored"}},
      {"on frames 1.5 and 2.5, say the current frame", {"Frame numbers must be non-negative integers"}},
      {"what is `shot_` and `0012` and `.dpx` as one name", {"shot_0012.dpx"}},
      {"what is `plate` as one name", {"plate"}},
  };
  for (const auto& c : kCases) {
    const Lines said = Type(c.typed);
    if (c.said.empty())
      EXPECT_TRUE(!said.empty() && said.back() == "I can take this several different ways.") << c.typed;
    else
      EXPECT_EQ(said, c.said) << c.typed;
  }
}

// A sentence put on a timer, once or repeating, runs at its minute; a
// timer is also named in one word, and a word that names no timer is no
// timer.
TEST_F(Sentences, ASentenceRunsOnATimerNamedInOneWord) {
  FakeClock clock;
  FakeClock::SetLocal(2024, 3, 5, 10, 17);
  const Typed kCases[] = {
      {"in 5 minutes, say 42", {"timer1"}},
      {"every 2 hours, say 7", {"timer2"}},
      {"at 5 pm, say 1", {"timer3"}},
      {"describe timer1", {"timer1 at 10:22 am :: say 42"}},
      {"describe timer2", {"timer2 at 12:17 pm repeating every 2 hours :: say 7"}},
      {"describe timer3", {"timer3 at 5 pm :: say 1"}},
      {"forget timer2", {"ok."}},
      {"list the timers", {"timer1 timer3"}},
  };
  ExpectSaid(kCases);
  for (const char* typed : {"describe timer2", "forget timerx", "describe timer99"})
    EXPECT_TRUE(AnyStartsWith(Type(typed), "Sorry, I don't understand.")) << typed;
  FakeClock::SetLocal(2024, 3, 5, 10, 22);
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTick, nullptr, 0, nullptr));
  EXPECT_EQ(ConversationLines(), Lines{"42"}) << "the sentence runs at its minute";
  EXPECT_EQ(Type("list the timers"), Lines{"timer3"}) << "and its timer is gone";
}

// The calculator's functions in words: each form of the arithmetic family,
// the errors it meets, and how tightly each binds beside "plus" and "times".
TEST_F(Sentences, TheArithmeticFunctionsHaveWords) {
  const Typed kCases[] = {
      {"what is 2 and a half times 2", {"5"}},
      {"what is 1 and a quarter", {"1.25"}},
      {"what is the sine of 30 degrees", {"0.5"}},
      {"what is 10 over 4", {"2.5"}},
      {"what is 7 over 0", {"divide by zero"}},
      {"what is 2 to the power of 10", {"1024"}},
      {"what is 3 times 2 to the power of 2", {"12"}},
      {"what is 3 squared plus 1", {"10"}},
      {"what is the square of 4", {"16"}},
      {"what is the square root of 16 plus 9", {"13"}},
      {"what is the square root of minus 4", {"square root of a negative number"}},
      {"what is the sine of 90", {"1"}},
      {"what is the cosine of 180", {"-1"}},
      {"what is the tangent of 45", {"1"}},
      {"what is the sine squared of 30", {"0.25"}},
      {"what is the cosine squared of 0", {"1"}},
      {"what is the tangent squared of 0", {"0"}},
      {"what is the arcsine of 1", {"90"}},
      {"what is the arccosine of 1", {"0"}},
      {"what is the arctangent of 1", {"45"}},
      {"what is the polar angle of vector 0 1 0", {"90"}},
      {"what is the polar angle of vector 1 1 5", {"45"}},
      {"what is the natural log of 1", {"0"}},
      {"what is the natural log of minus 1", {"logarithm of a negative number"}},
      {"what is the log base 2 of 8", {"3"}},
      {"what is the log base minus 2 of 8", {"negative base for a logarithm"}},
      {"what is the exponential of 0", {"1"}},
      {"what is the larger of 3 and 5", {"5"}},
      {"what is the maximum of 7 and 2", {"7"}},
      {"what is the smaller of 3 and 5", {"3"}},
      {"what is the minimum of 7 and 2", {"2"}},
      {"what is round 2.5", {"2"}},
      {"what is round 3.5", {"4"}},
      {"what is the floor of 2.7", {"2"}},
      {"what is the ceiling of 2.2", {"3"}},
      {"what is the integer part of minus 2.7", {"-2"}},
      {"what is 6 bitwise and 3", {"2"}},
      {"what is 6 bitwise or 3", {"7"}},
      {"what is 6 bitwise xor 3", {"5"}},
      {"what is bitwise not 0", {"-1"}},
      {"what is 1 shifted left by 4", {"16"}},
      {"what is minus 8 shifted right by 1", {"-4"}},
      {"what is 1 shifted left by 2 plus 1", {"8"}},
      {"what is the sine of 30 plus 60", {"60.5"}},
      {"what is the sine of `abc`", {"Sorry, I don't understand. "}},
  };
  ExpectSaid(kCases);
}

// Random draws stay in the range asked for; a range of whole numbers is a
// list that the listing sentences take like "1 and 2".
TEST_F(Sentences, RandomNumbersAndRangesHaveWords) {
  const struct {
    const char* typed;
    double lo, hi;
    bool whole;
  } kDraws[] = {
      {"what is a random integer from 1 to 6", 1, 6, true},
      {"what is a random integer from minus 2 to 2", -2, 2, true},
      {"what is a random number", 0, 1, false},
      {"what is a random number from 2 to 3", 2, 3, false},
  };
  for (const auto& d : kDraws) {
    std::set<double> seen;
    for (int k = 0; k < 40; ++k) {
      const Lines said = Type(d.typed);
      ASSERT_EQ(said.size(), 1u) << d.typed;
      const double x = std::stod(said[0]);
      EXPECT_GE(x, d.lo) << d.typed;
      EXPECT_LE(x, d.hi) << d.typed;
      if (d.whole) {
        EXPECT_EQ(x, std::floor(x)) << d.typed;
      }
      seen.insert(x);
    }
    EXPECT_GT(seen.size(), 1u) << d.typed << ": every draw gave the same number";
  }
  const Lines colour = Type("describe a random color");
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0].rfind("red ", 0), 0u) << colour[0];
  EXPECT_EQ(Type("shuffle the random numbers"), Lines{"ok."});

  const Typed kRanges[] = {
      {"list rules 1 through 2",
       {"a sentence   (LLarg1) marks  TopLevelRule", "nothing   (RLnothing) marks  NothingRule", "ok."}},
      {"list rules 2 through 1", {"ok."}},
      {"list trackers 1 through 99999999", {"range too long"}},
  };
  ExpectSaid(kRanges);
}

// A kind of object or of value is defined in a sentence; an adjective whose
// value such a kind cannot have drops the reading and says why. A name
// given to two values says itself rather than pick one.
TEST_F(Sentences, KindsAreDefinedAndAmbiguousNamesSaid) {
  const struct {
    const char* typed;
    size_t rules;
  } kDefinitions[] = {
      {"define the object type a locator with plural some locators", 10},
      {"define the value type a gamma with plural some gammas", 4},
      {"for number values, call 3 the star", 2},
      {"for number values, call 4 the star", 2},
      {"for number values, call 0.0005 the tolerance", 1},
  };
  for (const auto& d : kDefinitions) ExpectRuleNames(Type(d.typed), d.typed, d.rules);
  const Typed kCases[] = {
      {"list the solved locators",
       {"Sorry, I don't understand. Possible error: _locator has no @solvestate attribute, or more than one"}},
      {"say the valid gamma",
       {"Sorry, I don't understand. Possible error: _gamma has no @validity attribute, or more than one"}},
      {"list the solved trackers", {"none"}},
      {"say star", {"star"}},
      {"say tolerance", {"0.0005"}},
  };
  ExpectSaid(kCases);
}

// The wait before a line ending in the activation word is sent is read and
// set in words; setting it turns the words off until a word is set again.
TEST_F(Sentences, TheActivationDelayIsReadAndSet) {
  SetEngageWord(true, "please");
  const struct {
    const char* typed;
    Lines said;
    int mode;
  } kCases[] = {
      {"what is the activation delay", {"2"}, kEngageWord},
      {"set activation delay 0.5", {"ok."}, kEngageManual},
      {"what is the activation delay", {"0.5"}, kEngageManual},
      {"what is the activation delay times 4", {"2"}, kEngageManual},
      {"set activation delay minus 1", {"not a delay in seconds?"}, kEngageManual},
      {"set activation delay `soon`", {"Sorry, I don't understand. "}, kEngageManual},
      {"what is the activation delay", {"0.5"}, kEngageManual},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Type(c.typed), c.said) << c.typed;
    EXPECT_EQ(EngageMode(), c.mode) << c.typed;
  }
  EngagementDefaults();
}
