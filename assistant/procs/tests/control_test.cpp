// The assistant under the user's control (ending it with or without the
// main program and with or without saving, starting the main program, the
// halt, speech, traces and the cloud question) and the text procedures
// (words, phrases, output, warnings, copies of the conversation).
#include "assistant/procs/appcontrol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/rcllog.h"
#include "assistant/engine/tests/tempfolders.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/link/tests/refusingport.h"
#include "assistant/procs/output.h"
#include "assistant/procs/tests/procfixture.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

using Strings = std::vector<std::string>;
int gTicks = 0;
RCLXTree* TestTick(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  ++gTicks;
  return nullptr;
}

class ControlTest : public ProcTest {
 protected:
  ControlTest() : folders("parlune_control") {
    gTicks = 0;
    world.speechOn = 0;
    world.eventQueue->delayScale = 0.01;
    InstallProc("TESTtick", TestTick);
    ClearChatLines();
  }
  ~ControlTest() override {
    world.face->CloseLink();
    TheParluneOptions = ParluneOptions{};
  }
  bool ChatAsked(int kind) {
    for (const ChatRequest& r : ChatRequests())
      if (r.kind == kind) return true;
    return false;
  }
  // "process parlune shutdown event" counts its runs.
  void OnShutdown() {
    RAtomList body;
    for (const char* w : {"process", "parlune", "shutdown", "event"}) body.Add(world.NewWord(w));
    world.NewRule(world.NewNonTerm("sentence"), body, world.FindProc("TESTtick", 0));
  }
  bool SentQuit(FakeListener& main) {
    for (const std::string& line : main.Lines())
      if (line.find("QUIT") != std::string::npos) return true;
    return false;
  }

  TempFolders folders;
};

TEST_F(ControlTest, ExitLeavesTheMainProgramRunningAndQuitEndsIt) {
  struct Case {
    RCLProc proc;
    bool quits, saves, shutdownEvent;
  } cases[] = {{LLexit, false, true, true}, {LLquit, true, true, true}, {LLabort, false, false, false}};
  for (const Case& c : cases) {
    const std::string worldFile = folders.user + "/world.xml";
    std::filesystem::remove(worldFile);
    world.worldPath = worldFile.c_str();
    OnShutdown();
    gTicks = 0;
    world.running.store(1);
    world.interrupt.store(0);
    world.speechOn = 1;
    FakeListener main;
    ASSERT_TRUE(main.Connect(world.face));
    world.face->Lock();
    ClearChatLines();
    EXPECT_EQ(Call(c.proc, {}), "null");
    EXPECT_EQ(SentQuit(main), c.quits);
    EXPECT_EQ(world.face->IsOpen(), true) << "the session stays until the program ends";
    EXPECT_EQ(world.face->lockState, Unlocked);
    EXPECT_EQ(std::filesystem::exists(worldFile), c.saves);
    EXPECT_EQ(gTicks > 0, c.shutdownEvent);
    EXPECT_EQ(world.running.load(), 0);
    EXPECT_EQ(world.interrupt.load(), 1) << "running loops give up";
    EXPECT_EQ(world.speechOn.load(), 0);
    EXPECT_TRUE(ChatAsked(kChatQuit));
    world.face->CloseLink();
  }
}

bool Gone(int pid) { return pid <= 0 || kill(pid, 0) != 0; }

// The main program beside the bundle is started once, with the port of
// its listener on its command line and the PIN in its environment (where
// only the user may read it), and waited for while it runs:
// a first start keeps it at its questions for longer than any retries. A
// second start is refused while it is connected; while it still starts,
// or while any program listens on the port, none is started again.
TEST_F(ControlTest, TheMainProgramIsStartedOnceAndWaitedForWhileItRuns) {
  const std::string bundle = folders.app + "/Quillmere.app/Contents/MacOS";
  std::filesystem::create_directories(bundle);
  const std::string marker = folders.root + "/started";
  const std::string exe = bundle + "/quillmere";
  // A main program at its first-start questions: it runs, and listens only
  // when the test says.
  TempFolders::Put(exe, "#!/bin/sh\necho \"$$ $@ (pin $QUILLMERE_PIN)\" >> '" + marker + "'\nexec sleep 60\n");
  chmod(exe.c_str(), 0755);
  EXPECT_EQ(QuillmereExecutable(), exe);
  // Refused until the test listens on it, and handed to no other
  // connection meanwhile.
  const RefusingPort closed;
  const int port = closed.port();
  ASSERT_GT(port, 0);
  TheParluneOptions.port = port;
  TheParluneOptions.pin = "secret";
  auto lines = [&] {
    std::ifstream in(marker);
    Strings out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  EXPECT_EQ(Call(LLlaunched, {}), "word no");
  ClearChatLines();
  std::future<std::string> launched = std::async(std::launch::async, [&] { return Call(LLlaunch, {}); });
  for (int k = 0; k < 500 && lines().empty(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(lines().size(), 1u);
  const int pid = std::stoi(lines()[0]);
  EXPECT_EQ(lines()[0].substr(lines()[0].find(' ') + 1), "-l " + std::to_string(port) + " (pin secret)");
  // Past the second and the 3.75 s of retries that used to give up.
  std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  auto main = std::make_unique<FakeListener>(port);
  ASSERT_EQ(main->port(), port);
  ASSERT_EQ(launched.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(launched.get(), "null");
  EXPECT_TRUE(world.face->IsOpen()) << "linked once it listened";
  Strings levels;
  for (const ChatRequest& r : ChatRequests())
    if (r.kind == kChatLevel) levels.push_back(r.text);
  EXPECT_EQ(levels, (Strings{"0", "1"})) << "the chat window sinks while the program starts";

  EXPECT_EQ(Call(LLlaunch, {}), "error \"quillmere is open: Quit Quillmere in its Quillmere menu closes it, if desired.\"");
  // Unlinked while it still runs, or halted while it does not listen: it
  // is waited for again, never started twice.
  world.face->CloseLink();
  EXPECT_EQ(Call(LLlaunch, {}), "null");
  EXPECT_TRUE(world.face->IsOpen());
  world.face->CloseLink();
  main.reset();
  world.interrupt.store(1);
  EXPECT_EQ(Call(LLlaunch, {}), "null");
  world.interrupt.store(0);
  // Ended, and another program listens on the port: that one is linked.
  kill(pid, SIGTERM);
  for (int k = 0; k < 500 && !Gone(pid); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // reaped: its record says it ended
  main = std::make_unique<FakeListener>(port);
  ASSERT_EQ(main->port(), port);
  EXPECT_EQ(Call(LLlaunch, {}), "null");
  EXPECT_TRUE(world.face->IsOpen());
  EXPECT_EQ(lines().size(), 1u) << "no second start";
  EXPECT_EQ(Call(LLlaunched, {}), "word yes");

  // Nothing to start is said, not taken for a start.
  world.face->CloseLink();
  main.reset();
  std::filesystem::remove(exe);
  EXPECT_EQ(Call(LLlaunch, {}), "error \"couldn't start quillmere\"");
}

TEST_F(ControlTest, SpeechTracesAndTheHaltFlag) {
  world.speechOn = 1;
  EXPECT_EQ(Call(LLspeechen, {W("speech"), W("yes")}), "null");
  EXPECT_EQ(world.speechOn.load(), 1);
  EXPECT_EQ(Call(LLspeechen, {W("speech"), W("no")}), "null");
  EXPECT_EQ(world.speechOn.load(), 0);
  for (auto [v, level] : {std::pair{2.5, 2}, {3.5, 4}, {std::nan(""), 0}, {1e300, 0}}) {
    Call(LLdebug, {W("debug"), N(v)});
    EXPECT_EQ(world.traceLevel, level) << v;
  }
  world.interrupt.store(1);
  EXPECT_EQ(Call(LLhalt, {}), "null");
  EXPECT_EQ(world.interrupt.load(), 0);
}

// A typed halt sets the flag before it is queued; taken as a request it
// finds nothing left to stop, and requests after it run.
TEST_F(ControlTest, ATypedHaltLeavesLaterRequestsRunning) {
  FileSentenceRules();
  FileRule("_sentence", "halt", "LLhalt");
  FileRule("_sentence", "tick", "TESTtick");
  world.interrupt.store(1);
  world.ProcessHot(new HotLine(kHotTyped, "  Halt", 0, nullptr));
  EXPECT_EQ(world.interrupt.load(), 0);
  world.ProcessHot(new HotLine(kHotTyped, "tick", 0, nullptr));
  EXPECT_EQ(gTicks, 1);
}

TEST_F(ControlTest, TheCloudQuestionIsAskedOnceAndOnlyWithAServer) {
  RCLRule* check = Teach("sentence", "check cloud", "LLcloud");
  RCLRule* reset = Teach("sentence", "reset cloud", "LLcloud");
  RCLRule* use = Teach("sentence", "use the cloud", "LLcloud");
  RCLRule* asCondition = Teach("condition", "using cloud", "LLcloud");
  const Strings notUsed{"I don't use the cloud: I upload nothing and download no new rules."};
  unsetenv("QUILLMERE_PARLUNE_SERVER");
  EXPECT_EQ(Call(LLcloud, {}, check), "null");
  EXPECT_EQ(Shown(), notUsed) << "uploads go nowhere: no invitation";
  EXPECT_EQ(world.log->UseCloudPref(), -1);
  setenv("QUILLMERE_PARLUNE_SERVER", "127.0.0.1", 1);
  EXPECT_EQ(Call(LLcloud, {}, check), "null");
  EXPECT_EQ(Shown(), notUsed) << "a server, but no session log to upload: no invitation";
  EXPECT_EQ(world.log->UseCloudPref(), -1);
  // Only where the session log is kept would the cloud be used.
  world.log->enabled = 1;
  world.speechOn = 1;
  Call(LLcloud, {}, check);
  const Strings shown = Shown();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[4], "more information. To enable the cloud features, say \"use the cloud\". ");
  const Strings said = Said();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("information.  To enable"), std::string::npos);
  EXPECT_EQ(world.log->UseCloudPref(), 0);
  Call(LLcloud, {}, check);
  EXPECT_TRUE(Shown().empty()) << "asked once";
  Call(LLcloud, {}, reset);
  EXPECT_EQ(world.log->UseCloudPref(), -1);
  Call(LLcloud, {}, check);
  EXPECT_EQ(Shown().size(), 5u) << "asked again after a reset";
  Call(LLcloud, {}, use);
  EXPECT_EQ(world.log->UseCloudPref(), 1);
  EXPECT_TRUE(Shown().empty()) << "the cloud is used: nothing to say";
  EXPECT_EQ(Call(LLcloud, {}, asCondition), "word no");
  world.log->enabled = 0;
  unsetenv("QUILLMERE_PARLUNE_SERVER");
}

TEST_F(ControlTest, WordsAndPhrasesAreShaped) {
  EXPECT_EQ(Call(LLnamify, {L({W("red"), N(3), W("blue")})}), Canonical(S("Red3blue")));
  EXPECT_EQ(Call(LLnamify, {W("red")}), Canonical(S("Red")));
  EXPECT_EQ(Call(LLnamify, {N(2)}), Canonical(S(world.NewNumber(2)->Text())));
  for (auto [in, out] : {std::pair{"green", "Green"}, {"", ""}, {"3d", "3d"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}})
    EXPECT_EQ(Call(LLcapitalize, {W("capital"), S(in)}), Canonical(S(out))) << in;
  EXPECT_EQ(Call(LLquowd, {S("Solver")}), Canonical(W("Solver")));
  EXPECT_EQ(Call(LLphrs2, {L({}), W("red")}), "(word red)");
  EXPECT_EQ(Call(LLphrs2, {L({W("big")}), W("red")}), "(word big word red)");
  EXPECT_EQ(Call(LLphrs1, {W("red")}), "(word red)");
  EXPECT_EQ(Call(LLphrs0, {}), "()");
}

TEST_F(ControlTest, TextIsShownSaidWarnedOrMadeTheError) {
  world.speechOn = 1;
  EXPECT_EQ(Call(LLsay, {W("say"), Words("hello , world")}), "null");
  EXPECT_EQ(Shown(), (Strings{"hello, world"}));
  EXPECT_EQ(Said(), (Strings{"hello, world"}));
  EXPECT_EQ(Call(LLdisplay, {W("display"), Words("quiet")}), "null");
  EXPECT_EQ(Shown(), (Strings{"quiet"}));
  EXPECT_TRUE(Said().empty()) << "displayed, never spoken";
  EXPECT_EQ(Call(LLwarning, {W("warn"), S("careful")}), "null");
  EXPECT_EQ(Warnings(), (Strings{"careful"}));
  EXPECT_EQ(Call(LLerror, {W("fail"), S("the rules' own")}), "error \"the rules' own\"");
}

struct Sent {
  UINT msg;
  WPARAM which;
  std::string path;
};
std::vector<Sent> gSent;
intptr_t gAnswer = 1;
intptr_t RecordSend(UINT msg, WPARAM w, LPARAM l) {
  gSent.push_back({msg, w, l ? reinterpret_cast<const char*>(l) : ""});
  return gAnswer;
}

TEST_F(ControlTest, ACopyOfTheConversationGoesToAPrivateFileOrSaysWhyNot) {
  gSent.clear();
  gAnswer = 1;
  SetChatSendHook(RecordSend);
  std::string logs = folders.root + "/logs";
  char* savedLogs = LogsFolder;
  LogsFolder = logs.data();
  RCLRule* console = Teach("sentence", "copy console to #string", "LLwcopy");
  RCLRule* plain = Teach("sentence", "copy to #string", "LLwcopy");
  EXPECT_EQ(Call(LLwcopy, {}), "null");
  EXPECT_EQ(Call(LLwcopy, {W("copy"), W("console")}, console), "null");
  EXPECT_EQ(Call(LLwcopy, {W("copy"), S("/x/talk.txt")}, plain), "null");
  EXPECT_EQ(Call(LLwcopy, {W("copy"), W("console"), S("/x/trace.txt")}, console), "null");
  ASSERT_EQ(gSent.size(), 4u);
  const std::string dump = logs + "/pludump.txt";
  EXPECT_EQ(gSent[0].path, dump);
  EXPECT_EQ(gSent[0].which, 0u);
  EXPECT_EQ(gSent[1].path, dump);
  EXPECT_EQ(gSent[1].which, 1u);
  EXPECT_EQ(gSent[2].path, "/x/talk.txt");
  EXPECT_EQ(gSent[2].which, 0u);
  EXPECT_EQ(gSent[3].path, "/x/trace.txt");
  EXPECT_EQ(gSent[3].which, 1u);
  for (const Sent& s : gSent) EXPECT_EQ(s.msg, 1070u);
  gAnswer = 0;
  EXPECT_EQ(Call(LLwcopy, {W("copy"), S("/x/talk.txt")}, plain), "error \"couldn't write /x/talk.txt\"");
  gSent.clear();
  EXPECT_EQ(Call(LLconsole, {}), "null");
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].msg, 1071u);
  SetChatSendHook(nullptr);
  LogsFolder = savedLogs;
}

}  // namespace
