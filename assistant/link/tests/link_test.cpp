// The link to the main program against a listener that records the bytes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/link/processwatch.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/link/tests/refusingport.h"
#include "assistant/procs/atom.h"
#include "script/listeneranswer.h"
#include "testing/threadless.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<ReplyItem> Parsed(const std::string& bytes, bool oneByOne) {
  QLTalker t;
  if (oneByOne) {
    for (char c : bytes) t.Feed(&c, 1);
  } else {
    t.Feed(bytes.data(), bytes.size());
  }
  return t.items;
}

TEST(Link, OpenSendsThePinVersionAndTheAnswerToTheChallenge) {
  FakeListener main;
  RCLWorld w;
  ASSERT_TRUE(main.Connect(w.face, "pin 7"));
  EXPECT_TRUE(main.ResponseWasRight());
  const std::string bytes = main.Bytes();
  const std::string head = "pin 7\nQLVERSION \n\"";
  ASSERT_EQ(bytes.compare(0, head.size(), head), 0) << bytes;
  const size_t query = bytes.find("\" PLUQUERY \n");
  ASSERT_NE(query, std::string::npos);
  const std::string challenge = bytes.substr(head.size(), query - head.size());
  EXPECT_EQ(bytes.substr(query + 12),
            "\"" + ListenerHandshakeAnswer(main.nonce) + "\" PLURESPONSE \n");
  EXPECT_EQ(MainProgramVersion(), "3.1.4");

  // A second connection of the process presents the same challenge and
  // keeps the first version text.
  FakeListener other;
  other.version = "9.9.9";
  RCLWorld w2;
  ASSERT_TRUE(other.Connect(w2.face, ""));
  EXPECT_EQ(other.Bytes().compare(0, 13, "\nQLVERSION \n\""), 0);
  EXPECT_NE(other.Bytes().find("\"" + challenge + "\" PLUQUERY"), std::string::npos);
  EXPECT_EQ(MainProgramVersion(), "3.1.4");
}

TEST(Link, OpenFailsUnlessTheLastReplyIsEmpty) {
  const struct {
    const char* version;
    const char* response;
  } kCases[] = {{"3.1.4", "BADCMD "}, {"3.1.4", "0 "}};
  for (const auto& c : kCases) {
    FakeListener main;
    main.version = c.version;
    main.responseReply = c.response;
    QLTalker t;
    EXPECT_FALSE(t.Open(main.port(), "x")) << c.response;
  }
}

// A main program that accepts and then never answers must not hold the
// start-up: the handshake gives up after its time-out, and the session
// does not try such a listener again.
TEST(Link, AListenerMuteAtTheHandshakeIsGivenUpOnceItsTimeOutPasses) {
  const double kept = QLTalker::handshakeSeconds;
  QLTalker::handshakeSeconds = 0.2;
  FakeListener main;
  main.GoMuteAtHandshake();
  {
    QLTalker t;
    EXPECT_FALSE(t.Open(main.port(), "x"));
    EXPECT_TRUE(t.TimedOut());
    EXPECT_FALSE(t.connected.load());
  }
  RCLWorld w;
  const int before = main.Connections();
  EXPECT_FALSE(main.Connect(w.face));
  EXPECT_EQ(main.Connections() - before, 1) << "no second try";
  EXPECT_FALSE(w.face->IsOpen());
  QLTalker::handshakeSeconds = kept;
}

// One deadline for the whole handshake: a listener that keeps sending a
// byte now and then, well within any wait for one read, is still given up
// once the handshake's time has passed.
TEST(Link, ATricklingListenerIsGivenUpAtTheHandshakesDeadline) {
  const double kept = QLTalker::handshakeSeconds;
  QLTalker::handshakeSeconds = 0.3;
  const struct {
    const char* first;
    const char* each;
  } kCases[] = {
      {"", " "},                // blanks between no tokens
      {"\"3.1", "4"},          // a string that never ends
      {"\"3.1.4", "x\b\b"},  // backspaces inside it
  };
  for (const auto& c : kCases) {
    QLTalker t;
    std::future<bool> opened;
    FakeListener main;  // goes first, so a hung Open is ended with it
    main.TrickleHandshake(c.first, c.each, 40);
    opened = std::async(std::launch::async, [&] { return t.Open(main.port(), "x"); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.each;
    EXPECT_FALSE(opened.get()) << c.each;
    EXPECT_TRUE(t.TimedOut()) << c.each;
    EXPECT_FALSE(t.Refused()) << c.each;
  }
  QLTalker::handshakeSeconds = kept;
}

// A wrong PIN is turned away at once and said as such, and the right one
// links.
TEST(Link, AWrongPinIsRefusedNotTimedOut) {
  FakeListener main;
  main.requiredPin = "right";
  {
    QLTalker t;
    EXPECT_FALSE(t.Open(main.port(), "wrong"));
    EXPECT_TRUE(t.Refused());
    EXPECT_FALSE(t.TimedOut());
  }
  RCLWorld w;
  EXPECT_FALSE(main.Connect(w.face, "wrong"));
  EXPECT_TRUE(w.face->PinRefused());
  EXPECT_TRUE(main.Connect(w.face, "right"));
  EXPECT_FALSE(w.face->PinRefused());
}

// Linked, the time-out is gone: a slow command is awaited (a halt ends
// such a wait, not a clock).
TEST(Link, ALinkedSessionWaitsForASlowAnswerPastTheHandshakeTimeOut) {
  const double kept = QLTalker::handshakeSeconds;
  QLTalker::handshakeSeconds = 0.2;
  FakeListener main;
  main.SetScript([](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return std::string("7 ");
  });
  RCLWorld w;
  ASSERT_TRUE(main.Connect(w.face));
  w.face->SendIdent("FRAME");
  EXPECT_EQ(w.face->NextI(), 7);
  EXPECT_TRUE(w.face->IsConnected());
  QLTalker::handshakeSeconds = kept;
}

TEST(Link, ReplyLinesGiveTypedItemsWholeAndByteByByte) {
  for (bool oneByOne : {false, true}) {
    const auto items = Parsed("\"a\\\"b\" 12 -3.5 BADARG \r\n", oneByOne);
    ASSERT_EQ(items.size(), 4u) << oneByOne;
    EXPECT_EQ(items[0].kind, REPLY_STRING);
    EXPECT_EQ(items[0].text, "a\"b");
    EXPECT_EQ(items[1].kind, REPLY_INT);
    EXPECT_EQ(items[1].i, 12);
    EXPECT_EQ(items[2].kind, REPLY_DOUBLE);
    EXPECT_EQ(items[2].d, -3.5);
    EXPECT_EQ(items[3].kind, REPLY_WORD);
    EXPECT_EQ(items[3].text, "BADARG");
    // The escapes after a split: "x\\" ends the string with one backslash,
    // and a later value is not shifted.
    const auto more = Parsed("\"x\\\\\" \"n\\nb\\b\" 7\n", oneByOne);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[0].text, "x\\");
    EXPECT_EQ(more[1].text, "n\nb\b");
    EXPECT_EQ(more[2].i, 7);
  }
}

TEST(Link, TokensAreBoundedAndNumbersClamped) {
  QLTalker t;
  const std::string big(3000, '7');
  const std::string line = big + " 99999999999 -99999999999 \"" + std::string(2000, 'q') + "\" \"" +
                           std::string(QLTalker::kMaxString + 5, 'r') + "\"\n";
  EXPECT_TRUE(t.Feed(line.data(), line.size()));
  ASSERT_EQ(t.items.size(), 5u);
  EXPECT_EQ(t.items[0].i, 2147483647);
  EXPECT_EQ(t.items[1].i, 2147483647);
  EXPECT_EQ(t.items[2].i, -2147483647 - 1);
  EXPECT_EQ(t.items[3].text.size(), 2000u) << "a name longer than 1,023 bytes comes whole";
  EXPECT_EQ(t.items[4].text.size(), static_cast<size_t>(QLTalker::kMaxString)) << "past the listener's bound";
  // A line that never ends cannot grow the items without bound.
  QLTalker endless;
  endless.connected = true;
  std::string many;
  for (int k = 0; k <= QLTalker::kMaxItems; ++k) many += "1 ";
  endless.Feed(many.data(), many.size() - 2);
  EXPECT_TRUE(endless.connected.load()) << "the most items a line may bring";
  endless.Feed("1 ", 2);
  EXPECT_FALSE(endless.connected.load());
}

// A long path goes whole: cut, it would name another file.
TEST(Link, LongStringsGoWholeAndEscaped) {
  FakeListener main;
  RCLWorld w;
  ASSERT_TRUE(main.Connect(w.face));
  w.face->SendS(std::string(2000, 'z').c_str());
  w.face->SendS("q\"\\\n");
  w.face->Sync();
  const Lines lines = main.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "\"" + std::string(2000, 'z') + "\" \"q\\\"\\\\\\n\"");
}

TEST(Link, WithoutAListenerOpenTriesElevenTimesInAboutFourSeconds) {
  const RefusingPort probe;
  RCLWorld w;
  TheParluneOptions.port = probe.port();
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(w.face->Open());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GE(seconds, 3.7);
  EXPECT_LT(seconds, 6.0);
  size_t count = 0;
  for (size_t p = 0; (p = out.find("Connect failed with error: 111\n", p)) != std::string::npos; ++p) ++count;
  EXPECT_EQ(count, 11u) << out;
  EXPECT_EQ(w.face->link, nullptr);
}

// A socket listening on 127.0.0.1 that nothing accepts from yet, and its
// port; -1 when none could be had.
int PlainListener(int* port) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof at;
  if (bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(server, 4) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&at), &n) != 0) {
    close(server);
    return -1;
  }
  *port = ntohs(at.sin_port);
  return server;
}

// Whose listener holds the port cannot be told until it accepts the
// connection: without knowing it is ours, the PIN stays with us.
TEST(Link, NoPinForAListenerThatCannotBeTold) {
  int port = 0;
  const int server = PlainListener(&port);
  ASSERT_GE(server, 0);
  {
    QLTalker t;
    EXPECT_FALSE(t.Open(port, "secret"));
  }
  int fd = accept(server, nullptr, nullptr);
  ASSERT_GE(fd, 0);
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[64];
  EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 0) << "closed without a byte";
  close(fd);
  close(server);
}

// A program of this user that is not Quillmere took the port: it is not
// given the PIN, and the chat names what listens. One that gave the PIN
// away once said only that the PIN was refused.
TEST(Link, AnotherProgramOnThePortIsNamedAndNotGivenThePin) {
  int port = 0;
  const int server = PlainListener(&port);
  ASSERT_GE(server, 0);
  int heard[2];
  ASSERT_EQ(pipe(heard), 0);
  // The other program: a child that listens, closes what it is sent after
  // a moment and tells what it got.
  const pid_t other = fork();
  if (other == 0) {
    close(heard[0]);
    const int fd = accept(server, nullptr, nullptr);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    const ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got > 0) (void)!write(heard[1], buf, static_cast<size_t>(got));
    _exit(0);
  }
  close(heard[1]);
  close(server);  // the child's alone now
  bool opened = true;
  LinkFailure failure;
  char exe[4096] = "";
  {
    QLTalker t;
    opened = t.Open(port, "secret_PIN");
    failure = t.Failure();
    const ssize_t len = readlink(("/proc/" + std::to_string(other) + "/exe").c_str(), exe, sizeof exe - 1);
    if (len > 0) exe[len] = 0;
  }
  std::string got;
  char buf[256];
  for (ssize_t r; (r = read(heard[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(r));
  close(heard[0]);
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(got, "") << "the other program was given the PIN";
  EXPECT_EQ(failure.kind, LinkFailure::kNotQuillmere);
  EXPECT_EQ(LinkFailureText(failure, port), "The link to Quillmere failed: " + std::string(exe) + " (process " +
                                                    std::to_string(other) + ") listens on port " +
                                                    std::to_string(port) +
                                                    ", which is not Quillmere, so it was not given the PIN.");
}

// Why a link failed, in the chat window's words: nothing on the port, or a
// PIN refused (tried once: each retry would be a wrong guess).
TEST(Link, AFailedLinkSaysWhy) {
  const RefusingPort nothing;
  QLTalker none;
  EXPECT_FALSE(none.Open(nothing.port(), "x"));
  EXPECT_EQ(LinkFailureText(none.Failure(), nothing.port()),
            "The link to Quillmere failed: nothing listens on port " + std::to_string(nothing.port()) + ".");
  FakeListener main;
  main.requiredPin = "right";
  RCLWorld w;
  TheParluneOptions.port = main.port();
  TheParluneOptions.pin = "wrong";
  w.face->debugLevel = 1;
  EXPECT_FALSE(w.face->Open());
  EXPECT_EQ(LinkFailureText(w.face->LastFailure(), main.port()), kPinRefusedText);
  EXPECT_EQ(main.Connections(), 1) << "a refused PIN was tried again";
}

class Session : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(main.Connect(w.face)); }
  // Asks the main program for the frame and halts the wait for its answer,
  // as the chat window's halt does from the user-interface thread; the
  // number read.
  int HaltedFrameRead() {
    std::thread halt([this] {
      for (int k = 0; k < 500 && face()->WaitingSeconds() == 0.0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      face()->Interrupt();
    });
    face()->SendIdent("FRAME");
    const int frame = face()->NextI();
    halt.join();
    return frame;
  }
  FakeListener main;
  RCLWorld w;
  QilFace* face() { return w.face; }
};

TEST_F(Session, AReadLocksOnceAndTheEventEndsWithUnlock) {
  main.SetScript([](const std::string& line) {
    return line.find("GETTMSATTRvar") != std::string::npos ? std::string("\"DBL\" 2.500000000000000e+00 ") : "";
  });
  face()->Lock();
  face()->SendS("pos.x");
  face()->EmitI64(4242);
  face()->SendS("TRK");
  face()->SendIdent("FINDTMSBYUID2");
  face()->SendIdent("GETTMSATTRvar");
  std::string tag;
  face()->NextS(tag);
  EXPECT_EQ(tag, "DBL");
  EXPECT_EQ(face()->NextD(), 2.5);
  EXPECT_EQ(face()->NextD(), 0.0) << "nothing left";
  face()->Lock();
  w.TidySession();
  EXPECT_EQ(main.Lines(), (Lines{"LOCK \"pos.x\" \"4242\" \"TRK\" FINDTMSBYUID2 GETTMSATTRvar", "UNLOCK"}));
  EXPECT_EQ(face()->lockState, Unlocked);
}

TEST_F(Session, ChangesAreAcceptedUnderOneName) {
  const struct {
    std::vector<const char*> names;
    bool structural;
    const char* accept;
  } kCases[] = {
      {{"Set a.b", "Set c.d"}, false, "\"Parlune: 2 operations\" ACCEPT1 REDRAW"},
      {{"Set tracker 7.pos"}, false, "\"Parlune: Set tracker 7.pos\" ACCEPT1 REDRAW"},
      {{"Call x.y"}, true, "\"Parlune: Call x.y\" ACCEPT1 RELOADALL REDRAW"},
      {{}, false, "\"Parlune: 0 operations\" ACCEPT1 REDRAW"},
  };
  for (const auto& c : kCases) {
    main.ClearLines();
    face()->Begin();
    for (const char* n : c.names) face()->AddUndo(n);
    if (c.structural) face()->BeginReload();
    face()->Unlock();
    EXPECT_EQ(main.Lines(), (Lines{std::string("LOCK BEGIN ") + c.accept, "UNLOCK"})) << c.accept;
  }
}

TEST_F(Session, ACancelForgetsTheNamesAndAPreferenceChangeEndsBeforeABegin) {
  face()->Begin();
  face()->AddUndo("Set a.b");
  face()->Cancel();
  face()->PrePref();
  face()->Begin();
  face()->AddUndo("Set c.d");
  face()->Unlock();
  EXPECT_EQ(main.Lines(), (Lines{"LOCK BEGIN CANCEL REDRAW", "BEGINP ACCEPTP REDRAW",
                                 "BEGIN \"Parlune: Set c.d\" ACCEPT1 REDRAW", "UNLOCK"}));
}

TEST_F(Session, ABusyMainProgramLeavesTheSessionUnlocked) {
  main.SetScript([](const std::string&) { return std::string("0 "); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(face()->TryToLock(), Unlocked);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(main.Lines(), (Lines{"SOFTLOCK", "SOFTLOCK"}));
  main.SetScript([](const std::string&) { return std::string("1 "); });
  EXPECT_EQ(face()->TryToLock(), Locked);
}

TEST_F(Session, AHaltFreesAnEngineHeldByAMuteMainProgram) {
  main.GoMute();
  EXPECT_EQ(HaltedFrameRead(), 0);
  EXPECT_FALSE(face()->IsConnected());
  EXPECT_TRUE(face()->link) << "only the engine drops the link";
  const int before = main.Connections();
  // The main program was only busy: the session links again once it
  // answers, rather than saying there is no main program for good.
  main.Resume();
  EXPECT_TRUE(face()->IsOpen());
  EXPECT_GT(main.Connections(), before) << "a fresh link";
  EXPECT_EQ(face()->lockState, Unlocked);
  face()->SendIdent("FRAME");
  main.SetScript([](const std::string&) { return std::string("12 "); });
  EXPECT_EQ(face()->NextI(), 12);
}

// While the main program stays mute the session says so, call after call,
// and comes back once it answers; a main program that ended is not tried.
TEST_F(Session, AfterAHaltTheSessionComesBackOnlyOnceTheMainProgramAnswers) {
  const double kept = QLTalker::handshakeSeconds;
  QLTalker::handshakeSeconds = 0.2;
  main.GoMute();
  main.GoMuteAtHandshake();
  HaltedFrameRead();
  EXPECT_FALSE(face()->IsOpen());
  EXPECT_FALSE(face()->IsOpen()) << "still mute";
  main.Resume();
  EXPECT_TRUE(face()->IsOpen());
  face()->EndLink();
  EXPECT_FALSE(face()->IsOpen()) << "an ended main program is not tried again";
  QLTalker::handshakeSeconds = kept;
}

TEST_F(Session, IdsBeyondDoublePrecisionKeepEveryDigit) {
  const int64_t id = (int64_t{1} << 53) + 3;
  main.SetScript([](const std::string& line) { return line.substr(0, line.find(' ')) + " "; });
  face()->EmitI64(id);
  EXPECT_EQ(face()->NextI64(), id);
}

TEST_F(Session, FramesPushedAreAnsweredWithoutAsking) {
  main.SetScript([](const std::string&) { return std::string("33 "); });
  face()->PushFrame(10);
  EXPECT_EQ(face()->CurrentFrame(), 10);
  face()->PopFrame();
  EXPECT_EQ(face()->CurrentFrame(), 33);
  EXPECT_EQ(main.Lines(), (Lines{"10 SETTMSFRAME1 -1 SETTMSFRAME1 LOCK FRAME"}));
}

TEST_F(Session, TheFolderIsSetOutsideAnyChange) {
  main.SetScript([](const std::string& line) {
    return line.find("SETCURDIR1") != std::string::npos ? std::string("1 ") : "";
  });
  face()->Begin();
  face()->AddUndo("Set a.b");
  EXPECT_EQ(face()->SetCurQilDir("/tmp/x"), 1);
  EXPECT_EQ(main.Lines(), (Lines{"LOCK BEGIN \"Parlune: Set a.b\" ACCEPT1 REDRAW", "\"/tmp/x\" SETCURDIR1"}));
}

// With no thread to watch on (an address-space limit) neither the main
// program's watch nor the snooping link starts, each says so and the watch
// keeps no descriptor; before, their starts ended the assistant.
TEST(NoThread, NeitherTheWatchNorTheSnoopingLinkStarts) {
  EXPECT_EQ(RunWithoutThreads([] {
              const int before = OpenDescriptors();
              ProcessWatch watch;
              bool called = false;
              const bool watching = watch.Start(getpid(), [&called] { called = true; });
              return !watching && !called && OpenDescriptors() == before;
            }),
            "refused and said")
      << "the watch";
  EXPECT_EQ(RunWithoutThreads([] {
              RCLWorld w;
              return w.face->BeginSnooping() == 0;
            }),
            "refused and said")
      << "the snooping link";
}

}  // namespace
