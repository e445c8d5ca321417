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

#include "assistant/procs/appcontrol.h"
#include "assistant/shell/foldersearch_platform.h"
#include "assistant/shell/engagement.h"
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/procs/tests/sentences.h"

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
    if (!started) EXPECT_EQ(Type("is quillmere open"), Lines{"no"});
    main.Revive();
  }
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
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
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
  EXPECT_EQ(listed[0].rfind("command 1 command 2", 0), 0u) << listed[0];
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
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
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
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
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
      {"say at 9 am today", {"9 am"}},
      {"say at 9 am yesterday", {"9 am on March 4th"}},
      {"say yesterday at 9 am", {"9 am on March 4th"}},
      {"say friday", {"10:17 am on March 8th"}},
      {"say tuesday", {"10:17 am on March 12nd"}},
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
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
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
    if (!c.said.empty()) EXPECT_EQ(said, c.said) << c.typed;
  }
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTyped, "retrieve the last command", 0, nullptr));
  const std::vector<ChatRequest> requests = ChatRequests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), ChatRequest{kChatSetInput, "show 2 commands ago"}),
            requests.end())
      << "the command goes back into the input line";
}

// Rules named by number in a list, by whose they are, by the procedure they
// use and by their marks; deleted and forgotten together.
TEST_F(Sentences, RulesAreListedByWhoseTheyAreAndDeletedTogether) {
  const auto number = [this](const char* definition) {
    const Lines made = Type(definition);
    return made.size() == 1 && made[0].rfind("rule", 0) == 0 ? made[0].substr(4) : std::string("?");
  };
  const auto joined = [this](const std::string& typed) {
    std::string all;
    for (const std::string& l : Type(typed.c_str())) all += l + "\n";
    return all;
  };
  const std::string a = number("define greet me as say 42"), b = number("define wave me as say 7"),
                    c = number("define nod me as say 1");
  const std::string both = "rules " + a + " and " + b;
  std::string listed = joined("list " + both);
  EXPECT_NE(listed.find("greet me"), std::string::npos) << listed;
  EXPECT_NE(listed.find("wave me"), std::string::npos) << listed;
  listed = joined("list my rules");
  EXPECT_NE(listed.find("nod me"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("what is"), std::string::npos) << "a ground rule among mine: " << listed;
  EXPECT_NE(joined("list ground rules").find("what is a number"), std::string::npos);
  EXPECT_NE(joined("list rules using `LLabout`").find("about"), std::string::npos);
  EXPECT_NE(joined("list rules marked `NothingRule`").find("RLnothing"), std::string::npos);
  EXPECT_NE(joined("list rules making a number").find("a number plus a number"), std::string::npos);
  EXPECT_NE(joined("list facts about a string").find("the tamsel string for a camera"), std::string::npos);
  EXPECT_NE(joined("list every rule").find("greet me"), std::string::npos);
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
      {"describe my project", {"none"}},
      {"i am working on alpha", {"ok."}},
      {"describe my project", {"alpha"}},
      {"i am working on blue sky", {"ok."}},
      {"describe my project", {"blue sky"}},
      {"describe alpha", {"alpha"}},
      {"i am not working on any project", {"ok."}},
      {"describe my project", {"none"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
}

// The calculator's functions in words: each form of the arithmetic family,
// the errors it meets, and how tightly each binds beside "plus" and "times".
TEST_F(Sentences, TheArithmeticFunctionsHaveWords) {
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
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
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
      if (d.whole) EXPECT_EQ(x, std::floor(x)) << d.typed;
      seen.insert(x);
    }
    EXPECT_GT(seen.size(), 1u) << d.typed << ": every draw gave the same number";
  }
  const Lines colour = Type("describe a random color");
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0].rfind("red ", 0), 0u) << colour[0];
  EXPECT_EQ(Type("shuffle the random numbers"), Lines{"ok."});

  const struct {
    const char* typed;
    Lines said;
  } kRanges[] = {
      {"list rules 1 through 2",
       {"a sentence   (LLarg1) marks  TopLevelRule", "nothing   (RLnothing) marks  NothingRule", "ok."}},
      {"list rules 2 through 1", {"ok."}},
      {"list trackers 1 through 99999999", {"range too long"}},
  };
  for (const auto& c : kRanges) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
  const struct {
    const char* typed;
    Lines said;
  } kCases[] = {
      {"list the solved locators",
       {"Sorry, I don't understand. Possible error: _locator has no @solvestate attribute, or more than one"}},
      {"say the valid gamma",
       {"Sorry, I don't understand. Possible error: _gamma has no @validity attribute, or more than one"}},
      {"list the solved trackers", {"none"}},
      {"say star", {"star"}},
      {"say tolerance", {"0.0005"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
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
