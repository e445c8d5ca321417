// Snooping against a listener that serves the notes a test queues: the
// notes become events of the world's queue, and the thread ends with its
// link, its session or a reply that is no note.
#include "assistant/link/snooping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/link/qltalker.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

using Lines = std::vector<std::string>;

std::string Note(int value, const char* window, int kind, const char* text) {
  return std::to_string(value) + " \"" + window + "\" " + std::to_string(kind) + " \"" + text + "\" ";
}

// The events queued so far, as "kind value name|text".
Lines Events(RCLWorld& w) {
  Lines out;
  while (HotLine* e = w.eventQueue->TakePending()) {
    if (e->kind != kHotTick)
      out.push_back(std::to_string(e->kind) + " " + std::to_string(e->value) + " " + (e->name ? e->name : "") + "|" +
                    (e->text ? e->text : ""));
    delete e;
  }
  return out;
}

QLTalker* SnoopLinkOf(QilFace* face) {
  std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
  return face->snoopLink;
}

class Snoop : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(main.Connect(w.face)); }
  // Queues the notes and waits until the thread has asked for the next.
  void Serve(const Lines& notes) {
    ASSERT_TRUE(main.WaitSnoopLines(2)) << "STARTSNOOPING, then the first SNOOP waits";
    const size_t before = main.SnoopLines().size();
    for (const std::string& n : notes) main.QueueSnoop(n);
    ASSERT_TRUE(main.WaitSnoopLines(before + notes.size()));
  }
  FakeListener main;
  RCLWorld w;
};

TEST_F(Snoop, TheThreadStartsSnoopingThenAsksForNoteAfterNote) {
  ASSERT_NE(SnoopLinkOf(w.face), nullptr) << "Open returns once the snooping link is taken";
  Serve({Note(0, "0000000000000000", 4, "Render")});
  const Lines lines = main.SnoopLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"STARTSNOOPING", "SNOOP", "SNOOP"}));
  EXPECT_EQ(main.Lines(), Lines{}) << "nothing of the snooping goes over the main link";
}

TEST_F(Snoop, NotesBecomeEventsByTheTable) {
  Serve({
      Note(40000, "00000000000000ab", 1, "main window|Open|Menu"),
      Note(40000, "00000000000000ab", 2, "main window|Open|Menu"),
      Note(39999, "00000000000000cd", 2, "Solver panel|Go|Butt"),
      Note(65541, "00000000000000cd", 2, "Solver panel|Go|Butt"),
      Note(0, "0000000000000000", 43, "/tmp/rules.plu"),
      Note(1021, "00000000000000ef", 4, "Render"),
      "BADARG 7 4 12 ",  // items of the wrong type: 0 and empty texts
  });
  EXPECT_EQ(Events(w), (Lines{"37 40000 00000000000000ab|main window|Open|Menu",
                              "36 39999 00000000000000cd|Solver panel|Go|Butt",
                              "36 65541 00000000000000cd|Solver panel|Go|Butt", "43 0 /tmp/rules.plu|",
                              "4 1021 00000000000000ef|Render", "4 0 |"}));
}

TEST_F(Snoop, MovesAndSceneChangesWaitingLeaveOnlyTheLatest) {
  Serve({Note(0, "00000000000000ab", 7, "first"), Note(0, "0000000000000000", 10, "a"),
         Note(0, "00000000000000ab", 4, "Render"), Note(0, "00000000000000ab", 7, "second"),
         Note(0, "0000000000000000", 10, "b")});
  EXPECT_EQ(Events(w), (Lines{"4 0 00000000000000ab|Render", "7 0 00000000000000ab|second", "10 0 0000000000000000|b"}));
}

TEST_F(Snoop, AnEmptyReplyIsNoNoteAndTheThreadGoesOn) {
  Serve({"", "", "", Note(0, "0000000000000000", 14, "")});
  EXPECT_EQ(Events(w), (Lines{"14 0 0000000000000000|"}));
  EXPECT_EQ(main.SnoopConnections(), 1);
  EXPECT_NE(SnoopLinkOf(w.face), nullptr);
}

TEST_F(Snoop, AReplyOfAnotherLengthEndsTheThread) {
  main.QueueSnoop("1 \"00000000000000ab\" 4 ");
  ASSERT_TRUE(main.WaitSnoopClosed());
  for (int k = 0; k < 400 && SnoopLinkOf(w.face); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(SnoopLinkOf(w.face), nullptr);
  EXPECT_EQ(Events(w), Lines{});
  EXPECT_TRUE(w.face->IsOpen()) << "the main link stays";
}

// The main program closing the link may be its end without a word (killed,
// crashed): the engine is told, to look at the main link.
TEST_F(Snoop, TheMainProgramEndingTheLinkEndsTheThreadAndTellsTheEngine) {
  main.EndSnoop();
  ASSERT_TRUE(main.WaitSnoopClosed());
  for (int k = 0; k < 400 && SnoopLinkOf(w.face); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(SnoopLinkOf(w.face), nullptr);
  EXPECT_EQ(Events(w), Lines{std::to_string(kHotSnoopClosed) + " 0 |"});
  EXPECT_FALSE(w.face->MainProgramGone()) << "the main link still answers";
  EXPECT_TRUE(w.face->IsOpen());
}

// Killed, the main program's connections all close: the main link shows
// it, a live link or one already dropped alike; one a halt cut does not.
TEST_F(Snoop, AMainProgramThatDiesIsSeenGoneByItsClosedMainLink) {
  main.Die();
  ASSERT_TRUE(main.WaitSnoopClosed());
  EXPECT_TRUE(w.face->MainProgramGone());
  w.face->CloseLink();
  EXPECT_TRUE(w.face->MainProgramGone()) << "dropped, it was still ended by the main program";
  w.face->EndLink();
  EXPECT_FALSE(w.face->MainProgramGone()) << "an end the main program announced";
}

// The fake's death is a killed process's: every connection, the snooping
// one too, has ended by the time Die returns, so the tests of the end
// wait on no thread of the fake, however loaded the machine.
TEST(SnoopEnd, TheFakeMainProgramDyingHasEndedEveryConnectionWhenItReturns) {
  FakeListener main;
  QLTalker command, snooping;
  ASSERT_TRUE(command.Open(main.port(), "secret"));
  ASSERT_TRUE(snooping.Open(main.port(), "secret"));
  snooping.SendIdent("STARTSNOOPING");
  snooping.Sync();
  ASSERT_EQ(main.SnoopConnections(), 1);
  main.Die();
  EXPECT_TRUE(command.PeerEnded()) << "without a wait";
  EXPECT_TRUE(snooping.PeerEnded()) << "without a wait";
}

TEST(SnoopEnd, AHaltCuttingTheMainLinkIsNoSignOfTheMainProgramsEnd) {
  FakeListener main;
  RCLWorld w;
  ASSERT_TRUE(main.Connect(w.face));
  w.face->Interrupt();
  main.EndSnoop();  // the main program ends the cut link's snooping partner
  ASSERT_TRUE(main.WaitSnoopClosed());
  EXPECT_FALSE(w.face->MainProgramGone());
}

// The session goes while the thread waits in SNOOP: the thread is cut off
// and ends without touching the session or its queue again.
TEST(SnoopEnd, DestroyingTheSessionWhileSnoopWaitsEndsTheThread) {
  FakeListener main;
  auto w = std::make_unique<RCLWorld>();
  ASSERT_TRUE(main.Connect(w->face));
  ASSERT_TRUE(main.WaitSnoopLines(2));
  w.reset();
  EXPECT_TRUE(main.WaitSnoopClosed());
  // A note the listener still had for it is read by nobody.
  main.QueueSnoop(Note(0, "0000000000000000", 4, "late"));
}

TEST(SnoopEnd, OpenWaitsForTheSnoopingLinkButNoLongerThanTwoSeconds) {
  for (int delay : {300, 2600}) {
    FakeListener main;
    main.startSnoopDelayMs = delay;
    RCLWorld w;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(main.Connect(w.face));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, std::min(delay, 2000)) << delay;
    EXPECT_LT(ms, 2500) << delay;
  }
}

// A thread still connecting when its session dies never registers: the
// listener sees its handshake but never STARTSNOOPING.
TEST(SnoopEnd, AThreadOfADeadSessionNeverRegisters) {
  FakeListener main;
  auto w = std::make_unique<RCLWorld>();
  ASSERT_TRUE(main.Connect(w->face));
  main.laterHandshakeDelayMs = 300;
  w->face->BeginSnooping();
  w.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int starts = 0;
  for (const std::string& l : main.SnoopLines()) starts += l == "STARTSNOOPING";
  EXPECT_EQ(starts, 1) << "only the first thread's";
  EXPECT_EQ(main.Bytes().find("STARTSNOOPING"), std::string::npos);
}

// A newer thread of the same session takes over: the older link is cut,
// and a note comes once.
TEST(SnoopEnd, ANewerThreadSupersedesTheOlder) {
  FakeListener main;
  RCLWorld w;
  ASSERT_TRUE(main.Connect(w.face));
  QLTalker* first = SnoopLinkOf(w.face);
  w.face->BeginSnooping();
  for (int k = 0; k < 400 && SnoopLinkOf(w.face) == first; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(SnoopLinkOf(w.face), first);
  for (int k = 0; k < 400 && main.SnoopConnections() != 1; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(main.SnoopConnections(), 1);
  main.QueueSnoop(Note(0, "0000000000000000", 14, ""));
  ASSERT_TRUE(main.WaitSnoopLines(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Events(w), (Lines{"14 0 0000000000000000|"}));
}

}  // namespace

namespace {

bool ChatSays(const std::string& text, int timeoutMs) {
  for (int k = 0; k < timeoutMs / 10; ++k) {
    for (const std::string& line : ConversationLines())
      if (line == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

// A request of the engine's waits because a dialog of the main program
// runs: while the engine still waits on its reply, the chat says why, and
// the note is no event for the rules.
TEST_F(Snoop, ARequestHeldByADialogIsSaidInTheChatWhileTheEngineWaits) {
  ClearChatLines();
  main.GoMute();
  std::atomic<bool> answered{false};
  std::thread engine([&] {
    w.face->SendIdent("LOCK");
    w.face->Sync();
    answered = true;
  });
  Serve({Note(0, "0000000000000000", 16, "")});
  EXPECT_TRUE(ChatSays(kWaitingForDialogText, 3000));
  EXPECT_FALSE(answered.load()) << "the engine was not waiting";
  w.face->Interrupt();
  engine.join();
  EXPECT_EQ(Events(w), Lines{});
}

// A request waiting for another client's lock is said too.
TEST_F(Snoop, ARequestWaitingForAnotherClientsLockIsSaidInTheChat) {
  ClearChatLines();
  main.GoMute();
  std::thread engine([&] {
    w.face->SendIdent("LOCK");
    w.face->Sync();
  });
  Serve({Note(0, "0000000000000000", 17, "")});
  EXPECT_TRUE(ChatSays(kWaitingForLockText, 3000));
  w.face->Interrupt();
  engine.join();
  EXPECT_EQ(Events(w), Lines{});
}

// The user's input to the main program waiting under a client's lock is
// said in the chat, naming this assistant when the lock is its own; the
// note is no event for the rules.
TEST_F(Snoop, TheUsersInputWaitingUnderALockIsSaidInTheChatByWhoseLockItIs) {
  ClearChatLines();
  Serve({Note(1, "0000000000000000", 18, ""), Note(0, "0000000000000000", 18, "")});
  EXPECT_TRUE(ChatSays(UserInputWaitsText(true), 3000));
  EXPECT_TRUE(ChatSays(UserInputWaitsText(false), 3000));
  EXPECT_NE(std::string(UserInputWaitsText(true)), UserInputWaitsText(false));
  EXPECT_EQ(Events(w), Lines{});
}
