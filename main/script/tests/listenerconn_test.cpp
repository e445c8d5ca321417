// The listener over loopback sockets: the PIN, replies, the lock held and
// lost, the limits on connections and unread replies, and snooping. Each
// client runs on a thread of its own while this thread serves the main
// loop, as the program's main thread does.
#include <gtest/gtest.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "panels/spinner.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/listenerpingate.h"
#include "script/listenersnoop.h"
#include "script/tests/listenerclient.h"
#include "script/tests/listeneronloop.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/redit.h"
#include "ui/uieventnotes.h"

namespace {

class ListenerConnTest : public ListenerOnLoopTest {
protected:
  // A client that has passed the PIN (a DEPTH has come back).
  std::unique_ptr<TestListenerClient> Admitted() {
    auto c = std::make_unique<TestListenerClient>();
    EXPECT_TRUE(c->Open(port, kPin));
    EXPECT_EQ(c->Ask("DEPTH"), "0 ");
    return c;
  }
  // Counts the firings of a GTK timer while the test runs.
  struct Ticker {
    Ticker() { id = g_timeout_add(20, Tick, this); }
    ~Ticker() { g_source_remove(id); }
    static gboolean Tick(gpointer self) {
      static_cast<Ticker*>(self)->ticks++;
      return G_SOURCE_CONTINUE;
    }
    guint id;
    std::atomic<int> ticks{0};
  };

  // A form's hold on the scene (no button down), opened and closed by the
  // main loop as a client thread asks, under a client's lock too.
  struct FormHold {
    explicit FormHold(QilI* s) : scene(s) { id = g_timeout_add(10, Follow, this); }
    ~FormHold() { g_source_remove(id); }
    static gboolean Follow(gpointer f) {
      auto* form = static_cast<FormHold*>(f);
      if (form->want && !form->open) form->scene->Begin("Begin() at listenerconn_test");
      if (!form->want && form->open) form->scene->Cancel();
      form->open = form->want.load();
      return G_SOURCE_CONTINUE;
    }
    // From a client thread: true once the main loop has opened or closed it.
    bool Set(bool open) {
      want = open;
      for (int k = 0; k < 500 && this->open != open; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return this->open == open;
    }
    QilI* scene;
    guint id;
    std::atomic<bool> want{false}, open{false};
  };

  // Scene setting 13 as an integer, the field the clients change.
  void MakeSetting(int value) {
    scene->Begin("Begin() at listenerconn_test");
    if (scene->GetSafeType(0) != DT_NOD) scene->NewNodeTab(0);
    scene->SetInt(value, 0, 13);
    scene->Accept("setting");
  }

};

TEST_F(ListenerConnTest, ThePinAdmitsTheLinesAfterIt) {
  OnClients([&] {
    TestListenerClient whole;
    ASSERT_TRUE(whole.Connect(port));
    ASSERT_TRUE(whole.Send(std::string(kPin) + "\n1 2.5 \"a b\" DEPTH\n"));
    EXPECT_EQ(whole.ReadLine(), "3 ");
    TestListenerClient bytes;
    ASSERT_TRUE(bytes.Connect(port));
    for (char b : std::string(kPin) + "\n1 2.5 \"a b\" DEPTH\n") ASSERT_TRUE(bytes.Send(std::string(1, b)));
    EXPECT_EQ(bytes.ReadLine(), "3 ");
    EXPECT_EQ(bytes.Ask("depth"), "BADCMD ");
    EXPECT_EQ(bytes.Ask(""), "");
  });
}

TEST_F(ListenerConnTest, AWrongPinGetsNoByteAndIsClosed) {
  const std::string lines[] = {"wrong\nDEPTH\n", std::string(kPin) + "x\nDEPTH\n", "\nDEPTH\n",
                               std::string(5000, 'p') + "\nDEPTH\n"};
  OnClients([&] {
    for (const std::string& line : lines) {
      TestListenerClient c;
      ASSERT_TRUE(c.Connect(port));
      c.Send(line);
      std::string got;
      EXPECT_TRUE(c.Drain(&got, 5000)) << "the connection stays open";
      EXPECT_EQ(got, "");
    }
  });
}

// The check by uid: a process of another user that knows the PIN gets
// nothing. Needs root to become that user.
TEST_F(ListenerConnTest, AnotherUsersConnectionIsClosedUnread) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child only makes system calls: another thread may hold the
  // allocator's lock at the fork.
  const std::string request = std::string(kPin) + "\nDEPTH\n";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  pid_t child = fork();
  if (child == 0) {
    int result = 2;
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      result = 3;
      if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        // Closed without a byte: recv gives 0 (or a reset) before 5 s pass.
        result = poll(&p, 1, 5000) == 1 && recv(fd, &byte, 1, 0) <= 0 ? 0 : 1;
      }
    }
    (void)!write(fds[1], &result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  int result = -1;
  ASSERT_TRUE(RunUntil([&] {
    pollfd p{fds[0], POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }, 10000));
  ASSERT_EQ(read(fds[0], &result, sizeof result), static_cast<ssize_t>(sizeof result));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(result, 0) << "1: the other user got bytes or stayed connected; 2: could not change user; 3: no connection";
  // Our own user is still served.
  OnClients([&] { Admitted(); });
}

TEST_F(ListenerConnTest, SoftlockAgainstAnOwnerAnswersZeroAndALostOwnerFreesTheLock) {
  Ticker ticker;
  OnClients([&] {
    auto owner = Admitted();
    auto other = Admitted();
    EXPECT_EQ(owner->Ask("LOCK ISLOCKEDBYME"), "1 ");
    EXPECT_EQ(other->Ask("SOFTLOCK ISLOCKED"), "0 1 ");
    EXPECT_EQ(owner->Ask("SOFTLOCK ISLOCKEDBYME UNLOCK ISLOCKEDBYME"), "2 2 1 ");
    owner->Close();
    // The other client's LOCK waits for the lock and gets it.
    EXPECT_EQ(other->Ask("LOCK ISLOCKEDBYME UNLOCK ISLOCKED", 5000), "1 0 ");
  });
  const int before = ticker.ticks;
  Pump(100);
  EXPECT_GT(ticker.ticks, before) << "the main loop runs again";
  EXPECT_EQ(ListenerLockOwner(), nullptr);
}

// A client that goes away inside a wait, a quoted string or an open change
// leaves the lock free, no change open and the undo history as it was.
TEST_F(ListenerConnTest, ADisconnectAnywhereLeavesNoLockAndNoOpenChange) {
  MakeSetting(5);
  const int undoBefore = scene->undoable.Count();
  const char* endings[] = {"LOCK 1500 MSLEEP1\n", "LOCK \"never closed", "LOCK BEGIN\n", "LOCK BEGIN 0 13 6 SET3\n"};
  for (const char* ending : endings) {
    SCOPED_TRACE(ending);
    OnClients([&] {
      auto c = Admitted();
      c->Send(ending);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      c->Close();
      auto probe = Admitted();
      std::string reply;
      for (int k = 0; k < 100 && (reply = probe->Ask("ISLOCKED")) != "0 "; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(reply, "0 ");
      EXPECT_EQ(probe->Ask("UNDOCOUNT"), std::to_string(undoBefore) + " ");
    });
    EXPECT_EQ(scene->holding, 0);
    EXPECT_EQ(scene->undoable.Count(), undoBefore);
    EXPECT_EQ(scene->GetInt(0, 13), 5) << "the unfinished change is undone";
  }
}

// Writes that the database would stop the program on are refused; the
// rest go through inside a change.
TEST_F(ListenerConnTest, DatabaseWordsRefuseWhatTheSceneCannotTake) {
  MakeSetting(5);
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"0 13 1 SET3", "BADARG "},  // outside a change
      {"BEGIN", ""},
      {"0 13 \"s\" SET3", "BADARG "},  // another type than the field's
      {"0 500 1 SET3", "BADARG "},     // past the end
      {"9 0 0 1 SET4", "BADARG "},     // no such table
      {"0 14 2.5 SET3", ""},          // one past the end
      {"0 13 7 SET3 0 13 GET2 0 14 GET2", "7 2.500000000000000e+00 "},
      {"0 13 GETTYPE2 7 0 GETTYPE2 0 COUNT1", "3 0 15 "},
      {"0 13 0 0 GETVEC4 DEPTH", "BADARG 0 "},
      {"0 13 0 0 1.0 2.0 3.0 SETVEC7 DEPTH", "BADARG 0 "},
      {"\"edit\" ACCEPT1 UNDOCOUNT TOPUNDONAME", "2 \"edit\" "},
  };
  OnClients([&] {
    auto c = Admitted();
    ASSERT_EQ(c->Ask("LOCK"), "");
    for (const Case& k : cases) EXPECT_EQ(c->Ask(k.line), k.reply) << k.line;
    EXPECT_EQ(c->Ask("UNLOCK"), "");
  });
  EXPECT_EQ(scene->GetInt(0, 13), 7);
}

TEST_F(ListenerConnTest, ChangesNeedTheLockAndUnlockCancelsAnOpenOne) {
  OnClients([&] {
    auto c = Admitted();
    EXPECT_EQ(c->Ask("BEGIN"), "BADARG ") << "a change without the lock";
    EXPECT_EQ(c->Ask("LOCK BEGIN BEGIN"), "BADARG ") << "a second change inside the first";
    EXPECT_EQ(c->Ask("UNLOCK ISLOCKED UNDOCOUNT"), "0 0 ");
    EXPECT_EQ(c->Ask("\"x\" ACCEPT1"), "BADARG ") << "no change is open any more";
  });
  EXPECT_EQ(scene->holding, 0);
}

// Under the lock a line's main-thread words run in the lock loop in one
// hand-over, up to each word of the connection thread: the replies keep
// their order through an unlock and a lock again within one line, a line
// sent in pieces and several lines in one send.
TEST_F(ListenerConnTest, ALockedLineKeepsItsOrderThroughLockWordsAndPieces) {
  MakeSetting(5);
  OnClients([&] {
    auto c = Admitted();
    EXPECT_EQ(c->Ask("LOCK 0 13 GET2 ISLOCKEDBYME UNLOCK 0 13 GET2 ISLOCKED LOCK ISLOCKEDBYME 0 13 GET2 UNLOCK"),
              "5 1 5 0 1 5 ");
    ASSERT_TRUE(c->Send("LOCK 0 1"));
    ASSERT_TRUE(c->Send("3 GE"));
    EXPECT_EQ(c->Ask("T2 SOFTLOCK ISLOCKEDBYME DEPTH"), "5 2 2 0 ");
    ASSERT_TRUE(c->Send("0 13 GET2 UNLOCK\nISLOCKEDBYME 0 13 GET2\nUNLOCK ISLOCKED\n"));
    EXPECT_EQ(c->ReadLine(), "5 ");
    EXPECT_EQ(c->ReadLine(), "1 5 ");
    EXPECT_EQ(c->ReadLine(), "0 ");
  });
  EXPECT_EQ(scene->holding, 0);
}

// Eight clients add one to the same setting in turn; the lock makes every
// read-modify-write whole.
TEST_F(ListenerConnTest, ClientsTakingTurnsUnderTheLockLoseNoIncrement) {
  constexpr int kClients = 8, kRounds = 25;
  MakeSetting(0);
  std::atomic<int> failures{0};
  OnClients([&] {
    std::vector<std::thread> threads;
    for (int k = 0; k < kClients; ++k) {
      threads.emplace_back([&] {
        TestListenerClient c;
        if (!c.Open(port, kPin)) {
          failures++;
          return;
        }
        for (int r = 0; r < kRounds; ++r) {
          std::string value = c.Ask("LOCK BEGIN 0 13 GET2");
          int v = std::atoi(value.c_str());
          if (c.Ask("0 13 " + std::to_string(v + 1) + " SET3 \"add\" ACCEPT1 UNLOCK") != "") failures++;
        }
      });
    }
    for (auto& t : threads) t.join();
  }, 60000);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(scene->GetInt(0, 13), kClients * kRounds);
}

// Idle connections (the PIN sent, then nothing) cannot hold every place:
// with all 64 taken, a new one takes the place of the one idle longest.
// Verified assistants and the lock's owner stay; when nothing can go, the
// new connection is closed unread.
TEST_F(ListenerConnTest, WithEveryPlaceTakenTheIdlestConnectionGoes) {
  OnClients([&] {
    TestListenerClient assistant;
    ASSERT_TRUE(assistant.Open(port, kPin));
    ASSERT_TRUE(assistant.Handshake("41"));
    TestListenerClient owner;
    ASSERT_TRUE(owner.Open(port, kPin));
    ASSERT_EQ(owner.Ask("LOCK DEPTH"), "0 ");
    std::vector<std::unique_ptr<TestListenerClient>> idle;
    for (int k = 2; k < kListenerMaxConnections; ++k) idle.push_back(Admitted());
    std::vector<std::unique_ptr<TestListenerClient>> extras;  // kept, so every round finds all places taken
    for (int round = 0; round < 3; ++round) {
      extras.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(extras.back()->Open(port, kPin));
      EXPECT_EQ(extras.back()->Ask("DEPTH", 15000), "0 ") << "round " << round;
      EXPECT_EQ(idle[round]->ReadLine(15000), "<closed>") << "the idlest goes first, then the next";
    }
    EXPECT_EQ(idle.back()->Ask("1 DEPTH"), "1 ");
    EXPECT_EQ(assistant.Ask("DEPTH"), "0 ") << "a verified assistant stays";
    EXPECT_EQ(owner.Ask("ISLOCKEDBYME"), "1 ") << "the lock's owner stays";
    owner.Ask("UNLOCK");
  }, 90000);
  EXPECT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }, 10000));
  OnClients([&] {
    std::vector<std::unique_ptr<TestListenerClient>> assistants;
    for (int k = 0; k < kListenerMaxConnections; ++k) {
      assistants.push_back(Admitted());
      ASSERT_TRUE(assistants.back()->Handshake("42"));
    }
    TestListenerClient extra;
    ASSERT_TRUE(extra.Open(port, kPin));
    extra.Send("DEPTH\n");
    std::string got;
    EXPECT_TRUE(extra.Drain(&got, 15000)) << "nothing could go";
    EXPECT_EQ(got, "");
    assistants.pop_back();
    TestListenerClient again;
    for (int k = 0; k < 100; ++k) {
      again.Close();
      if (again.Open(port, kPin) && again.Ask("DEPTH", 1000) == "0 ") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(again.Ask("DEPTH"), "0 ") << "a freed place is taken again";
  }, 90000);
}

namespace {

// How many of the connections the listener has closed (their peer sees the
// end), waiting up to waitMs for at least `atLeast` of them.
int ClosedOf(const std::vector<std::unique_ptr<TestListenerClient>>& all, int atLeast = 0,
             int waitMs = 0) {
  for (int waited = 0;; waited += 10) {
    int closed = 0;
    for (const auto& c : all) closed += ListenerPeerGone(c->fd());
    if (closed >= atLeast || waited >= waitMs) return closed;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Wrong PINs hold their own connections, each for the whole penalty (made
// a minute here): a right PIN sent after sixty of them is answered while
// every one of them is still held.
TEST_F(ListenerConnTest, AWrongPinHoldsOnlyItsOwnConnection) {
  SetListenerPinPenaltyMs(60000);
  OnClients([&] {
    std::vector<std::unique_ptr<TestListenerClient>> wrong;
    for (int k = 0; k < 60; ++k) {
      wrong.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(wrong.back()->Open(port, "stale" + std::to_string(k)));
    }
    TestListenerClient right;
    ASSERT_TRUE(right.Open(port, kPin));
    EXPECT_EQ(right.Ask("DEPTH", 20000), "0 ");
    EXPECT_EQ(ClosedOf(wrong), 0) << "the wrong PINs are still held";
  }, 60000);
  SetListenerPinPenaltyMs(0);
}

// With every place taken by connections that sent their PIN and nothing
// else, a new client takes the place of one of those, not that of a client
// that made requests, though that one has been idle longest.
TEST_F(ListenerConnTest, AClientThatMadeRequestsIsKeptBeforeConnectionsThatNeverDid) {
  OnClients([&] {
    TestListenerClient user;
    ASSERT_TRUE(user.Open(port, kPin));
    ASSERT_EQ(user.Ask("5 DEPTH"), "1 ");
    std::vector<std::unique_ptr<TestListenerClient>> pinOnly;
    for (int k = 1; k < kListenerMaxConnections; ++k) {
      pinOnly.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(pinOnly.back()->Open(port, kPin));
    }
    TestListenerClient next;
    ASSERT_TRUE(next.Open(port, kPin));
    EXPECT_EQ(next.Ask("DEPTH", 15000), "0 ");
    EXPECT_EQ(ClosedOf(pinOnly, 1, 5000), 1) << "one that never made a request went";
    EXPECT_EQ(user.Ask("DEPTH"), "1 ") << "the client that made requests stays";
  }, 60000);
}

// Connections that never send a PIN take no place: a hundred of them leave
// every place to those that do, and past the connections let wait for
// their PIN the one waiting longest goes for each new one.
TEST_F(ListenerConnTest, ConnectionsThatNeverSendAPinHoldNobodyBack) {
  OnClients([&] {
    std::vector<std::unique_ptr<TestListenerClient>> silent;
    for (int k = 0; k < 100; ++k) {
      silent.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(silent.back()->Connect(port));
    }
    std::vector<std::unique_ptr<TestListenerClient>> clients;
    for (int k = 0; k < kListenerMaxConnections; ++k) {
      clients.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(clients.back()->Open(port, kPin));
      ASSERT_EQ(clients.back()->Ask("DEPTH", 15000), "0 ") << k;
    }
    // Past the connections let wait, the silent ones that had waited longest
    // went; the others wait still, and the places went to the clients
    // without waiting for any PIN's time-out.
    const int waiting = kListenerMaxWaiting - 1;  // beside the client reading its PIN
    EXPECT_EQ(ClosedOf(silent, 100 - waiting, 5000), 100 - waiting);
    for (auto& c : clients) EXPECT_EQ(c->Ask("DEPTH"), "0 ");
  }, 60000);
}

// An owner of the lock that thinks with a change open while another
// client waits keeps its lock, its connection and its change, past the 5 s
// after which it was once let go: the waiting client's assistant is told
// of the wait, and the waiting request runs after the owner's UNLOCK, on
// what the owner made.
TEST_F(ListenerConnTest, AThinkingLockOwnerIsNotLetGoForAWaitingClient) {
  MakeSetting(1);
  OnClients([&] {
    TestListenerClient command, snoop;
    ASSERT_TRUE(command.Open(port, kPin) && command.Handshake("5151"));
    ASSERT_TRUE(snoop.Open(port, kPin) && snoop.Handshake("5151"));
    snoop.Ask("STARTSNOOPING");
    TestListenerClient owner;
    ASSERT_TRUE(owner.Open(port, kPin));
    ASSERT_EQ(owner.Ask("LOCK BEGIN 0 13 7 SET3 0 13 GET2"), "7 ");
    ASSERT_TRUE(command.Send("0 13 GET2\n"));
    std::string note;
    for (int k = 0; k < 100 && note.empty(); ++k) note = snoop.Ask("SNOOP");
    EXPECT_EQ(note, "0 \"0000000000000000\" " + std::to_string(kNoteWaitingForLock) + " \"\" ");
    EXPECT_EQ(command.ReadLine(6500), "<timeout>") << "the owner was let go";
    EXPECT_EQ(owner.Ask("0 13 GET2 \"set\" ACCEPT1 UNLOCK ISLOCKEDBYME"), "7 0 ") << "the owner was let go";
    EXPECT_EQ(command.ReadLine(5000), "7 ");
  }, 60000);
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(scene->GetInt(0, 13), 7) << "the owner's change was given up";
}

TEST_F(ListenerConnTest, TheRightPinGetsInAmongWrongOnes) {
  OnClients([&] {
    std::vector<std::unique_ptr<TestListenerClient>> wrong;
    for (int k = 0; k < 8; ++k) {
      wrong.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(wrong.back()->Open(port, "wrong" + std::to_string(k)));
    }
    TestListenerClient right;
    ASSERT_TRUE(right.Open(port, kPin));
    EXPECT_EQ(right.Ask("DEPTH", 15000), "0 ");
    for (auto& w : wrong) {
      std::string got;
      EXPECT_TRUE(w->Drain(&got, 15000));
      EXPECT_EQ(got, "");
    }
  }, 60000);
}

// Guesses at the PIN slow down as a login's do. One after another, each
// wrong PIN is answered (closed) later than the one before: five take at
// least 0.25 + 0.5 + 1 + 2 + 4 s together, where each once took 0.25 s.
// Side by side they come no faster: of 32 sent at once after those, none
// is answered within 2 s, where all once were within 0.25 s.
TEST_F(ListenerConnTest, WrongPinsSlowTheGuessesAfterThemOneByOneAndSideBySide) {
  OnClients([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 5; ++k) {
      TestListenerClient c;
      ASSERT_TRUE(c.Open(port, "guess" + std::to_string(k)));
      std::string got;
      ASSERT_TRUE(c.Drain(&got, 30000)) << k;
      EXPECT_EQ(got, "") << k;
    }
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(tookMs, 7750) << "the guesses one after another were not slowed";
    std::vector<std::unique_ptr<TestListenerClient>> together;
    for (int k = 0; k < 32; ++k) {
      together.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(together.back()->Open(port, "side" + std::to_string(k)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(ClosedOf(together), 0) << "guesses side by side were answered at once";
  }, 90000);
}

// A stranger's guesses never shut the user out: a client that made
// requests is answered at once while 64 wrong PINs are held, and a new
// client with the right PIN is let in within the gate's bound.
TEST_F(ListenerConnTest, GuessesAtThePinLeaveTheUsersClientsIn) {
  OnClients([&] {
    TestListenerClient user;
    ASSERT_TRUE(user.Open(port, kPin));
    ASSERT_EQ(user.Ask("5 DEPTH"), "1 ");
    std::vector<std::unique_ptr<TestListenerClient>> guesses;
    for (int k = 0; k < 64; ++k) {
      guesses.push_back(std::make_unique<TestListenerClient>());
      ASSERT_TRUE(guesses.back()->Open(port, "guess" + std::to_string(k)));
    }
    EXPECT_EQ(user.Ask("DEPTH", 2000), "1 ") << "the client in waited for the guesses";
    TestListenerClient next;
    ASSERT_TRUE(next.Open(port, kPin));
    EXPECT_EQ(next.Ask("DEPTH", kListenerPinGateMaxMs + 5000), "0 ") << "the right PIN was kept out";
    EXPECT_EQ(user.Ask("DEPTH"), "1 ");
  }, 90000);
}

// A client that holds the lock and asks without end (a taught loop) does
// not hold the program: the window's events still run, and once the
// window closes the lock ends and so does the client's connection.
TEST_F(ListenerConnTest, UnderAnEndlessLockTheWindowsEventsRunAndItsCloseEndsTheLock) {
  Ticker ticker;
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
    const int before = ticker.ticks.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ticker.ticks.load() < before + 3 && std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(c.Ask("FRAME DEPTH"), "0 0 ");
    }
    EXPECT_GE(ticker.ticks.load(), before + 3) << "the main loop stood still under the lock";
    SendMessage(main, WM_CLOSE, 0, 0);  // served by the main loop, as the window manager's close is
    std::string reply;
    for (int k = 0; k < 1000 && reply != "<closed>"; ++k) reply = c.Ask("FRAME", 5000);
    EXPECT_EQ(reply, "<closed>") << "the lock outlived the window";
  }, 30000);
  EXPECT_EQ(ListenerLockOwner(), nullptr);
}

// The window's events run under a lock, but another client's words that
// need the main thread still wait until the lock ends.
TEST_F(ListenerConnTest, UnderALockAnotherClientsMainThreadWordsWait) {
  OnClients([&] {
    TestListenerClient owner, other;
    ASSERT_TRUE(owner.Open(port, kPin));
    ASSERT_TRUE(other.Open(port, kPin));
    ASSERT_EQ(owner.Ask("LOCK 5 SETFRAME1 FRAME"), "5 ");
    ASSERT_TRUE(other.Send("7 SETFRAME1 FRAME\n"));
    EXPECT_EQ(other.ReadLine(500), "<timeout>") << "ran under another client's lock";
    EXPECT_EQ(owner.Ask("FRAME UNLOCK"), "5 ");
    EXPECT_EQ(other.ReadLine(5000), "7 ");
  });
}

// A change the user begins while a client holds the lock (a drag, between
// the client's commands) ends before the client's next command runs.
TEST_F(ListenerConnTest, AChangeTheUserBeginsUnderALockEndsBeforeTheClientGoesOn) {
  struct User {
    QilI* scene;
    std::atomic<bool> began{false}, ended{false};
  } user{scene.get()};
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
    // Run by the main loop under the lock: the press, then the release.
    g_timeout_add(50, [](gpointer u) {
      auto* user = static_cast<User*>(u);
      user->scene->Begin("Begin() at listenerconn_test");
      user->began = true;
      return G_SOURCE_REMOVE;
    }, &user);
    g_timeout_add(400, [](gpointer u) {
      auto* user = static_cast<User*>(u);
      user->ended = true;
      user->scene->Accept("drag");
      return G_SOURCE_REMOVE;
    }, &user);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!user.began && std::chrono::steady_clock::now() < deadline) ASSERT_EQ(c.Ask("FRAME"), "0 ");
    ASSERT_TRUE(user.began.load());
    EXPECT_EQ(c.Ask("7 SETFRAME1 FRAME", 10000), "7 ");
    EXPECT_TRUE(user.ended.load()) << "the client's command ran inside the user's change";
    c.Ask("UNLOCK");
  });
}

// A client that sends and never reads is dropped once its replies pile
// up; the main loop never waits on it.
TEST_F(ListenerConnTest, AClientThatNeverReadsIsDropped) {
  Ticker ticker;
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    int one = 1 << 12;
    setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &one, sizeof one);
    const std::string line = "\"" + std::string(1000, 'r') + "\" DUPL1 DUPL1 DUPL1 RETRIEVE1 RETRIEVE1 RETRIEVE1 RETRIEVE1\n";
    std::string batch = "FRAME\n";  // the main thread answers some of them
    for (int k = 0; k < 100; ++k) batch += line;
    bool sent = true;
    for (int k = 0; k < 250 && sent; ++k) sent = c.Send(batch);  // 100 MB of replies asked for
    EXPECT_FALSE(sent) << "the listener kept a client that reads nothing";
  }, 60000);
  EXPECT_GT(ticker.ticks, 0) << "the main loop stood still";
}

// A client that asks and leaves before the reply is sent: the send fails
// and the program lives on (no broken-pipe signal).
TEST_F(ListenerConnTest, AReplyToAClosedClientDoesNotStopTheProgram) {
  OnClients([&] {
    for (int k = 0; k < 20; ++k) {
      TestListenerClient c;
      ASSERT_TRUE(c.Open(port, kPin));
      std::string lines;
      for (int n = 0; n < 2000; ++n) lines += "\"" + std::string(500, 'q') + "\" RETRIEVE1\n";
      c.Send(lines);
      linger off{1, 0};
      setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &off, sizeof off);  // reset, not a clean close
      c.Close();
    }
    EXPECT_EQ(Admitted()->Ask("1 DEPTH"), "1 ");
  });
}

TEST_F(ListenerConnTest, TheHandshakeMarksAnAssistantAndIsFinalOnFailure) {
  OnClients([&] {
    TestListenerClient assistant;
    ASSERT_TRUE(assistant.Open(port, kPin));
    EXPECT_TRUE(assistant.Handshake("77"));
    EXPECT_EQ(assistant.Ask("\"78\" PLUQUERY"), "BADCMD ");
    EXPECT_EQ(assistant.Ask("STARTSNOOPING STARTSNOOPING"), "");
    EXPECT_EQ(CountActiveListenerClients(), 1) << "one verified assistant, counted once";
    TestListenerClient impostor;
    ASSERT_TRUE(impostor.Open(port, kPin));
    EXPECT_TRUE(impostor.Handshake("77", false));  // no reply either way
    EXPECT_EQ(impostor.Ask("\"x\" PLURESPONSE"), "BADCMD ");
    EXPECT_EQ(impostor.Ask("STARTSNOOPING"), "");
    EXPECT_EQ(CountActiveListenerClients(), 1);
    TestListenerClient plain;
    ASSERT_TRUE(plain.Open(port, kPin));
    EXPECT_EQ(plain.Ask("\"x\" PLURESPONSE"), "BADCMD ");
  });
  EXPECT_TRUE(RunUntil([] { return CountActiveListenerClients() == 0; }));
}

TEST_F(ListenerConnTest, SnoopingReceivesNotesAndEndsWithItsCommandConnection) {
  HWND dialog = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "Shot Settings");
  std::atomic<int> stage{0};
  std::string notes[2];
  bool snoopClosed = false;
  std::thread client([&] {
    TestListenerClient command, snoop;
    if (!command.Open(port, kPin) || !command.Handshake("4242")) return;
    if (!snoop.Open(port, kPin) || !snoop.Handshake("4242")) return;
    snoop.Ask("STARTSNOOPING");
    stage = 1;
    notes[0] = snoop.Ask("SNOOP");
    notes[1] = snoop.Ask("SNOOP");
    command.Close();
    std::string got;
    snoop.Send("SNOOP\n");
    snoopClosed = snoop.Drain(&got, 5000) && got.empty();
    stage = 2;
  });
  RunUntil([&] { return stage.load() >= 1; });
  UIEventNotes::Post(0, dialog, 4);
  UIEventNotes::Post(0, main, 5);
  RunUntil([&] { return stage.load() == 2; }, 15000);
  client.join();
  char wnd[20];
  std::snprintf(wnd, sizeof wnd, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dialog)));
  EXPECT_EQ(notes[0], std::string("0 \"") + wnd + "\" 4 \"Shot Settings\" ");
  EXPECT_NE(notes[1].find("5 \"main window\" "), std::string::npos) << notes[1];
  EXPECT_TRUE(snoopClosed) << "the paired snooping connection stays open";
}

// Command notes name their window, their control or action and its class:
// a panel without a title by its panel name, a menu command by its action
// name; each start and end leaves a crash-report breadcrumb while a client
// snoops, and none while nobody does.
std::vector<std::string>* gCrumbs = nullptr;
TEST_F(ListenerConnTest, CommandNotesNameThePanelTheActionAndLeaveBreadcrumbs) {
  std::vector<std::string> crumbs;
  gCrumbs = &crumbs;
  SetUIBreadcrumbHook([](const char* category, int id) { gCrumbs->push_back(category + std::to_string(id)); });
  HWND panel = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "");
  scene->panelWindows[4] = panel;
  HWND go = Child(panel, 5, 5, 40, 20, WS_CHILD | WS_VISIBLE, "QmTest", 1160);
  SetWindowText(go, "Go!");
  UIEventNotes::Post(40001, main, 1);  // nobody snoops yet
  EXPECT_TRUE(crumbs.empty());
  std::atomic<int> stage{0};
  std::string notes[3];
  std::thread client([&] {
    TestListenerClient snoop;
    if (!snoop.Open(port, kPin) || !snoop.Handshake("")) return;
    snoop.Ask("STARTSNOOPING");
    stage = 1;
    for (std::string& note : notes) note = snoop.Ask("SNOOP");
    stage = 2;
  });
  RunUntil([&] { return stage.load() >= 1; });
  UIEventNotes::Post(1160, panel, 1);
  UIEventNotes::Post(1160, panel, 2);
  UIEventNotes::Post(40001, main, 1);
  RunUntil([&] { return stage.load() == 2; }, 15000);
  client.join();
  scene->panelWindows[4] = nullptr;
  SetUIBreadcrumbHook(nullptr);
  gCrumbs = nullptr;
  EXPECT_NE(notes[0].find(" 1 \"Solver panel|Go!|QmTest\" "), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find(" 2 \"Solver panel|Go!|QmTest\" "), std::string::npos) << notes[1];
  EXPECT_NE(notes[2].find(" 1 \"main window|New|QmTest\" "), std::string::npos) << notes[2];
  EXPECT_EQ(crumbs, (std::vector<std::string>{"start1160", "done1160", "start40001"}));
}

// The assistant's helper items of the Window menu run nothing in the
// program: a snooping client learns of each from the main window's start
// and end notes, named by the item's action (an id's first name in byte
// order).
TEST_F(ListenerConnTest, TheParluneHelperCommandsReachTheSnoopingClients) {
  const struct {
    int id;
    const char* action;
  } kHelpers[] = {{40530, "Listen"},     {40531, "Don't listen"},     {40532, "Parlune/Talk"},
                  {40533, "Don't talk"}, {40534, "Minimize Parlune"}, {40535, "Exit Parlune"}};
  constexpr int kNotes = 2 * static_cast<int>(sizeof kHelpers / sizeof kHelpers[0]);
  std::atomic<int> stage{0};
  std::vector<std::string> notes;
  std::thread client([&] {
    TestListenerClient snoop;
    if (!snoop.Open(port, kPin) || !snoop.Handshake("")) return;
    snoop.Ask("STARTSNOOPING");
    stage = 1;
    for (int i = 0; i < kNotes; ++i) notes.push_back(snoop.Ask("SNOOP"));
    stage = 2;
  });
  ASSERT_TRUE(RunUntil([&] { return stage.load() >= 1; }));
  // What the main window's WM_COMMAND does around the dispatch.
  for (const auto& h : kHelpers) {
    UIEventNotes::Post(h.id, main, 1);
    UIEventNotes::Post(h.id, main, 2);
  }
  RunUntil([&] { return stage.load() == 2; }, 15000);
  client.join();
  ASSERT_EQ(static_cast<int>(notes.size()), kNotes);
  for (size_t i = 0; i < notes.size(); ++i) {
    const auto& h = kHelpers[i / 2];
    EXPECT_EQ(notes[i].rfind(std::to_string(h.id) + " ", 0), 0u) << notes[i];
    EXPECT_NE(notes[i].find(std::string(i % 2 ? " 2 " : " 1 ") + "\"main window|" + h.action + "|"),
              std::string::npos)
        << notes[i];
  }
}

TEST_F(ListenerConnTest, PlacementWordsKeepTheOldRectangleForAnotherState) {
  OnClients([&] {
    auto c = Admitted();
    EXPECT_EQ(c->Ask("1 2 3 4 0 SETPARLUNEPOS GETPARLUNEPOS"), "1 2 3 4 0 ");
    EXPECT_EQ(c->Ask("9 9 9 9 1 SETPARLUNEPOS GETPARLUNEPOS"), "1 2 3 4 1 ");
  });
  TheParlunePlacement() = ParlunePlacement{};
}

}  // namespace

// A posted menu command runs after the words of its line have answered,
// a sent one before the next word runs.
TEST_F(ListenerConnTest, PostedMenuCommandsRunAfterTheReplySentOnesBefore) {
  auto inner = Override();
  Override() = [this, inner](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (msg == WM_COMMAND && w == main) {
      scene->currentFrame = static_cast<int>(LOWORD(wp)) - 40000;
      return true;
    }
    return inner(w, msg, wp, lp, r);
  };
  OnClients([&] {
    auto c = Admitted();
    // Under the lock the main thread runs only this client's words, so the
    // posted command cannot have run before FRAME.
    EXPECT_EQ(c->Ask("LOCK 40001 PCLICKMENUID1 FRAME 40002 CLICKMENUID1 FRAME 70000 CLICKMENUID1 UNLOCK"),
              "0 2 BADARG ");
  });
  EXPECT_TRUE(RunUntil([&] { return scene->currentFrame == 1; }));
}

// Preference changes open with BEGINP under the lock and take effect at
// ACCEPTP; without them the writes are refused, and a client that goes
// with one open leaves the store free.
TEST_F(ListenerConnTest, PreferenceWritesNeedBeginpAndEndAtAcceptp) {
  const std::string user = TestFolder();
  char* oldUser = UserFolder;
  UserFolder = const_cast<char*>(user.c_str());
  WFPStore::Create();
  OnClients([&] {
    auto c = Admitted();
    EXPECT_EQ(c->Ask("BEGINP"), "BADARG ") << "without the lock";
    EXPECT_EQ(c->Ask("LOCK 2 \"/a\" SETPREFFOLDER2 DEPTH"), "BADARG 0 ");
    EXPECT_EQ(c->Ask("BEGINP BEGINP 2 \"/img dir\" SETPREFFOLDER2 ACCEPTP 2 PREFFOLDER1"), "BADARG \"/img dir\" ");
    EXPECT_EQ(c->Ask("ACCEPTP BEGINP 2 \"/other\" SETPREFFOLDER2 UNLOCK"), "BADARG ");
    auto d = Admitted();
    EXPECT_EQ(d->Ask("LOCK 2 PREFFOLDER1 BEGINP ACCEPTP UNLOCK"), "\"/img dir\" ") << "the unlock dropped the change";
  });
  delete TheWFPrefs;
  TheWFPrefs = nullptr;
  delete TheWFPStore;
  TheWFPStore = nullptr;
  UserFolder = oldUser;
}

namespace {

// Runs one modal loop over the main window, an alert or a file chooser,
// with `inside` run once it is up; the loop then ends as cancelled.
void RunModalLoop(bool chooser, HWND owner, const std::function<void()>& inside) {
  static std::function<void()> gInside;
  gInside = inside;
  DialogDriveHook old = SetDialogDriveHook([](HWND, int) {
    if (gInside) gInside();
    gInside = nullptr;
    DismissMessageBox();
    CancelCommonDialog();
  });
  if (chooser) {
    char path[256] = "";
    OPENFILENAME ofn{};
    ofn.hwndOwner = owner;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    GetOpenFileName(&ofn);
  } else {
    MessageBox(owner, "Scene changed, save file?", "Quillmere", MB_YESNOCANCEL);
  }
  SetDialogDriveHook(old);
}

}  // namespace

// While an alert or a file chooser runs, or a form holds the scene open
// beside the main window (Clean Up Trackers' preview, no button held down),
// a word that changes the scene or takes the lock waits: nothing has
// changed, its line has no reply yet and the assistant that sent it is told
// it waits for a dialog, while a read answers at once. Once the loop or the
// form's hold has ended the word runs, once.
TEST_F(ListenerConnTest, WordsThatChangeTheSceneWaitUntilTheModalLoopOrTheFormsHoldEnds) {
  // Whether the client held the lock when its LOCK line was answered.
  std::atomic<bool> locked{false};
  struct Case {
    const char* line;
    const char* reply;
    std::function<bool()> ran;
  } cases[] = {
      {"FLUSHUNDO", "", [&] { return scene->undoable.Count() == 0; }},
      {"25 SETFRAME1", "", [&] { return scene->currentFrame == 25; }},
      {"LOCK ISLOCKEDBYME", "1 ", [&] { return locked.load(); }},
  };
  // kAfterAlert: an alert that a posted call opens, as a menu's command
  // would, and the work after it that waits for a worker (a shot read
  // again after Edit Shot) serving the send queue meanwhile.
  enum Holder { kAlert, kChooser, kForm, kAfterAlert };
  int cases_run = 0;
  for (Holder holder : {kAlert, kChooser, kForm, kAfterAlert}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "holder " << holder << ", " << c.line);
      MakeSetting(1);
      scene->currentFrame = 3;
      locked = false;
      std::atomic<bool> replied{false};
      std::string reply, read, notes;
      // A pairing of each case's own: the last case's connections, closing
      // still, end the snooping connections of their pairing.
      const std::string pairing = std::to_string(4300 + ++cases_run);
      TestListenerClient command, snoop, reader;
      ASSERT_TRUE(command.Open(port, kPin) && command.Handshake(pairing));
      ASSERT_TRUE(snoop.Open(port, kPin) && snoop.Handshake(pairing));
      ASSERT_EQ(snoop.Ask("STARTSNOOPING"), "");
      ASSERT_TRUE(reader.Open(port, kPin));
      std::thread asking;
      struct Command {
        std::function<void()> run;
        bool done = false;
      } posted{};
      bool ranInWork = false;
      const auto hold = [&](const std::function<void()>& inside) {
        if (holder == kAfterAlert) {
          posted.run = [&] {
            RunModalLoop(false, main, inside);
            HANDLE worker = CreateEvent(nullptr, TRUE, FALSE, nullptr);
            WaitForSingleObject(worker, 600);  // several of the held word's offers
            CloseHandle(worker);
            ranInWork = c.ran() || replied.load();
          };
          PostCall(
              [](void* p) -> LRESULT {
                auto* cmd = static_cast<Command*>(p);
                cmd->run();
                cmd->done = true;
                return 0;
              },
              &posted);
          EXPECT_TRUE(RunUntil([&] { return posted.done; }, 20000));
          return;
        }
        if (holder != kForm) return RunModalLoop(holder == kChooser, main, inside);
        scene->Begin("Begin() at listenerconn_test");
        inside();
        scene->Cancel();
      };
      hold([&] {
        asking = std::thread([&] {
          reply = command.Ask(c.line, 20000);
          locked = ListenerLockOwner() != nullptr;
          if (locked) command.Ask("UNLOCK");
          replied = true;
        });
        EXPECT_TRUE(RunUntil([] { return CountListenerRequestsHeldByModals() == 1; }, 10000))
            << "the word was not held";
        std::thread other([&] {
          read = reader.Ask("FRAME");
          for (int i = 0; i < 8 && notes.find(" 16 ") == std::string::npos; ++i) notes += snoop.Ask("SNOOP");
        });
        EXPECT_TRUE(RunUntil([&] { return !read.empty() && notes.find(" 16 ") != std::string::npos; }, 10000));
        other.join();
        EXPECT_FALSE(c.ran()) << "the word ran while it was held";
        EXPECT_FALSE(replied.load());
        EXPECT_EQ(read, "3 ") << "a read answers at once";
      });
      EXPECT_FALSE(ranInWork) << "the word ran inside the work after the alert";
      EXPECT_TRUE(RunUntil([&] { return replied.load(); }, 10000)) << "the word never ran";
      asking.join();
      EXPECT_EQ(reply, c.reply);
      EXPECT_TRUE(c.ran());
      EXPECT_NE(notes.find("\" 16 \""), std::string::npos) << "the assistant was not told: " << notes;
      EXPECT_EQ(CountListenerRequestsHeldByModals(), 0);
      EXPECT_EQ(ListenerLockOwner(), nullptr);
    }
  }
}

// A form the user opens under a client's lock (Clean Up Trackers' preview,
// kept between events with no button down) holds only what would change
// the scene behind it: the owner's reads answer and its UNLOCK ends the
// lock, while its word that changes the scene waits for the form's hold to
// end, its assistant told once however long it waits.
TEST_F(ListenerConnTest, UnderALockAFormsHoldHoldsOnlyTheOwnersChanges) {
  FormHold form(scene.get());
  scene->currentFrame = 3;
  OnClients([&] {
    TestListenerClient c, snoop;
    ASSERT_TRUE(c.Open(port, kPin) && c.Handshake("4390"));
    ASSERT_TRUE(snoop.Open(port, kPin) && snoop.Handshake("4390"));
    ASSERT_EQ(snoop.Ask("STARTSNOOPING"), "");
    // The owner's unlock beside the open form.
    ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
    ASSERT_TRUE(form.Set(true));
    EXPECT_EQ(c.Ask("UNLOCK ISLOCKEDBYME", 5000), "0 ") << "the form's hold kept the lock";
    EXPECT_EQ(ListenerLockOwner(), nullptr);
    ASSERT_TRUE(form.Set(false));
    // The owner's reads and its change beside the open form.
    ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
    ASSERT_TRUE(form.Set(true));
    EXPECT_EQ(c.Ask("FRAME", 5000), "3 ") << "a read waited for the form";
    ASSERT_TRUE(c.Send("25 SETFRAME1 FRAME\n"));
    EXPECT_EQ(c.ReadLine(600), "<timeout>") << "the change ran beside the form";
    EXPECT_EQ(CountListenerRequestsHeldByModals(), 1);
    // Every note told by now: the word has been offered many times over.
    std::string notes;
    for (int i = 0; i < 20; ++i) {
      const std::string note = snoop.Ask("SNOOP", 300);
      if (note == "<timeout>") break;
      notes += note;
    }
    ASSERT_TRUE(form.Set(false));
    EXPECT_EQ(c.ReadLine(5000), "25 ");
    size_t told = 0;
    for (size_t at = 0; (at = notes.find("\" 16 \"", at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, 1u) << notes;
    EXPECT_EQ(c.Ask("UNLOCK ISLOCKED"), "0 ");
  });
  EXPECT_EQ(CountListenerRequestsHeldByModals(), 0);
}

// The owner going while its change waits beside a form lets go of the
// lock with the form still open; its change is not run afterwards.
TEST_F(ListenerConnTest, AnOwnerGoneWhileItsChangeWaitsBesideAFormLetsGoOfTheLock) {
  FormHold form(scene.get());
  scene->currentFrame = 3;
  OnClients([&] {
    auto c = std::make_unique<TestListenerClient>();
    ASSERT_TRUE(c->Open(port, kPin));
    ASSERT_EQ(c->Ask("LOCK ISLOCKEDBYME"), "1 ");
    ASSERT_TRUE(form.Set(true));
    ASSERT_TRUE(c->Send("25 SETFRAME1\n"));
    for (int k = 0; k < 500 && CountListenerRequestsHeldByModals() != 1; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(CountListenerRequestsHeldByModals(), 1) << "the change was not held";
    c.reset();
    for (int k = 0; k < 500 && (CountConnectedListenerClients() || ListenerLockOwner()); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ListenerLockOwner(), nullptr) << "the gone owner kept the lock beside the form";
    EXPECT_TRUE(form.Set(false));
  });
  Pump(200);  // a change still waiting would run by now
  EXPECT_EQ(scene->currentFrame, 3);
}

// Two clients held by one alert at once: each is counted and its own
// assistant told once, however often their words are offered again, and
// each word runs once after the alert.
TEST_F(ListenerConnTest, TwoClientsHeldAtOnceAreEachToldOnceAndRunOnce) {
  scene->currentFrame = 3;
  TestListenerClient a, b, snoopA, snoopB;
  ASSERT_TRUE(a.Open(port, kPin) && a.Handshake("4501"));
  ASSERT_TRUE(b.Open(port, kPin) && b.Handshake("4502"));
  ASSERT_TRUE(snoopA.Open(port, kPin) && snoopA.Handshake("4501"));
  ASSERT_TRUE(snoopB.Open(port, kPin) && snoopB.Handshake("4502"));
  ASSERT_EQ(snoopA.Ask("STARTSNOOPING"), "");
  ASSERT_EQ(snoopB.Ask("STARTSNOOPING"), "");
  ASSERT_TRUE(a.Send("25 SETFRAME1 FRAME\n"));
  ASSERT_TRUE(b.Send("LOCK ISLOCKEDBYME UNLOCK\n"));
  std::string notesA, notesB, replyA, replyB;
  RunModalLoop(false, main, [&] {
    EXPECT_TRUE(RunUntil([] { return CountListenerRequestsHeldByModals() == 2; }, 10000)) << "not both held";
    Pump(600);  // a dozen offers each
    std::thread reading([&] {
      for (auto [snoop, notes] : {std::pair{&snoopA, &notesA}, std::pair{&snoopB, &notesB}}) {
        for (int i = 0; i < 20; ++i) {
          const std::string note = snoop->Ask("SNOOP", 300);
          if (note == "<timeout>") break;
          *notes += note;
        }
      }
    });
    reading.join();
    EXPECT_EQ(scene->currentFrame, 3);
  });
  std::thread replies([&] {
    replyA = a.ReadLine(10000);
    replyB = b.ReadLine(10000);
  });
  RunUntil([&] { return !replyA.empty() && !replyB.empty(); }, 20000);
  replies.join();
  EXPECT_EQ(replyA, "25 ");
  EXPECT_EQ(replyB, "1 ");
  for (const std::string* notes : {&notesA, &notesB}) {
    size_t told = 0;
    for (size_t at = 0; (at = notes->find("\" 16 \"", at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, 1u) << *notes;
  }
  EXPECT_EQ(CountListenerRequestsHeldByModals(), 0);
}

// The main window closed (Quit, the window manager's close) while a word
// waits beside a form's hold ends that wait there and then, for a client
// under the lock and for one without; the word is not run.
TEST_F(ListenerConnTest, TheWindowsCloseEndsAWaitBesideAFormsHold) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "under the lock" : "without the lock");
    main = Top();
    scene->mainWindow = main;
    scene->currentFrame = 3;
    FormHold form(scene.get());
    OnClients([&] {
      TestListenerClient c;
      ASSERT_TRUE(c.Open(port, kPin));
      if (locked) {
        ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
      }
      ASSERT_TRUE(form.Set(true));
      ASSERT_TRUE(c.Send("25 SETFRAME1 FRAME\n"));
      for (int k = 0; k < 500 && CountListenerRequestsHeldByModals() != 1; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(CountListenerRequestsHeldByModals(), 1) << "the word was not held";
      SendMessage(main, WM_CLOSE, 0, 0);  // served by the main loop, as the window manager's close is
      for (int k = 0; k < 500 && CountListenerRequestsHeldByModals() != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(CountListenerRequestsHeldByModals(), 0) << "the wait outlived the window";
      form.Set(false);
    });
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(scene->currentFrame, 3) << "the word ran after the window closed";
    EXPECT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0 && !ListenerLockOwner(); }, 10000));
  }
}

// A client that goes while its word waits for a modal loop ends its wait
// and its connection there and then; its word is not run afterwards.
TEST_F(ListenerConnTest, AClientGoneWhileItsWordWaitsEndsItsWaitAndItsConnection) {
  scene->currentFrame = 3;
  RunModalLoop(false, main, [&] {
    auto c = std::make_unique<TestListenerClient>();
    ASSERT_TRUE(c->Open(port, kPin));
    ASSERT_TRUE(c->Send("25 SETFRAME1\n"));
    EXPECT_TRUE(RunUntil([] { return CountListenerRequestsHeldByModals() == 1; }, 10000));
    c.reset();
    EXPECT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }, 10000))
        << "the connection waits on after its client went";
    EXPECT_EQ(CountListenerRequestsHeldByModals(), 0);
  });
  Pump(200);  // a word still waiting would run by now
  EXPECT_EQ(scene->currentFrame, 3);
}

// A window word that acts on a control (a press, a value, a text, a place)
// behind an alert waits as a word that changes the scene does, and acts
// once the alert has gone; the same word on a window the alert's loop
// brought up acts at once.
TEST_F(ListenerConnTest, WindowWordsOnAControlBehindAModalWindowWait) {
  RegisterBoxer();
  RegisterREdit();
  RegisterSpinner();
  const auto control = [&](HWND parent, const char* cls, int id, DWORD style) {
    return Make(CreateWindowEx(0, cls, "Clear", WS_CHILD | WS_VISIBLE | style, 0, 30 * (id % 10), 100, 20, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr));
  };
  HWND box = control(main, "BUTTON", 51, BS_PUSHBUTTON);
  HWND spin = control(main, "Spinner", 52, 0);
  HWND list = control(main, "Boxer", 53, CBS_DROPDOWNLIST);
  HWND field = control(main, "REdit", 54, 0);
  ASSERT_TRUE(box && SpinnerOf(spin) && list && REditOf(field));
  SpinnerOf(spin)->maximum = 100;
  for (const char* item : {"Near", "Far"}) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // A press as its parent hears of it.
  const auto clicked = [](HWND parent, int id) {
    for (const Recorded& r : Log())
      if (r.hwnd == parent && r.msg == WM_COMMAND && r.wParam == MAKEWPARAM(id, BN_CLICKED)) return true;
    return false;
  };
  const auto text = [](HWND w) {
    char buffer[64] = {};
    GetWindowText(w, buffer, sizeof buffer);
    return std::string(buffer);
  };
  struct Case {
    const char* line;
    std::function<bool()> acted;
  } cases[] = {
      {"MAINWINDOW \"Clear\" FINDBYNAME2 CLICKBUTTON1", [&] { return clicked(main, 51); }},
      {"MAINWINDOW 51 FINDBYID2 PCLICKBUTTON1", [&] { return clicked(main, 51); }},
      {"MAINWINDOW 52 FINDBYID2 7 SETSPINNER2", [&] { return SpinnerOf(spin)->value == 7; }},
      {"MAINWINDOW 53 FINDBYID2 1 SETOPTION2", [&] { return SendMessage(list, CB_GETCURSEL, 0, 0) == 1; }},
      {"MAINWINDOW 54 FINDBYID2 \"shot_02\" SETREDIT2", [&] { return std::string(REditOf(field)->text.Text()) == "shot_02"; }},
      {"MAINWINDOW 51 FINDBYID2 \"Reset\" SETWINDOWNAME2", [&] { return text(box) == "Reset"; }},
      {"MAINWINDOW 51 FINDBYID2 5 6 55 26 SETWINDOWPOS5", [&] {
         RECT r{};
         GetWindowRect(box, &r);
         return r.right - r.left == 50;
       }},
      {"MAINWINDOW 51 FINDBYID2 HIDEWINDOW1", [&] { return !(GetWindowLong(box, GWL_STYLE) & WS_VISIBLE); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    Log().clear();
    SetWindowText(box, "Clear");
    MoveWindow(box, 0, 30, 100, 20, TRUE);
    ShowWindow(box, SW_SHOW);
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    std::atomic<bool> replied{false};
    std::thread asking;
    RunModalLoop(false, main, [&] {
      asking = std::thread([&] {
        c.Ask(k.line, 20000);
        replied = true;
      });
      EXPECT_TRUE(RunUntil([] { return CountListenerRequestsHeldByModals() == 1; }, 10000)) << "the word was not held";
      Pump(10);
      EXPECT_FALSE(k.acted()) << "acted behind the alert";
      EXPECT_FALSE(replied.load());
      // A window the loop brought up stands above it: its control acts.
      HWND above = Top(0, 0, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "above");
      HWND press = control(above, "BUTTON", 61, BS_PUSHBUTTON);
      char handle[32];
      std::snprintf(handle, sizeof handle, "%016" PRIx64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(press)));
      TestListenerClient other;
      std::string reply;
      std::thread pressing([&] {
        if (other.Open(port, kPin)) reply = other.Ask("\"" + std::string(handle) + "\" CONVERT2WND1 CLICKBUTTON1 DEPTH");
      });
      EXPECT_TRUE(RunUntil([&] { return !reply.empty(); }, 10000));
      pressing.join();
      EXPECT_EQ(reply, "0 ");
      EXPECT_TRUE(clicked(above, 61)) << "a control above the alert was held";
      DestroyWindow(above);
    });
    EXPECT_TRUE(RunUntil([&] { return replied.load() && k.acted(); }, 10000)) << "the word never acted";
    asking.join();
    EXPECT_EQ(CountListenerRequestsHeldByModals(), 0);
  }
}

// Under a client's lock the scene changes only by the client's words: the
// user's click on a button of the main window is refused, then and at
// UNLOCK. The assistant's chat is told once that the input is refused, and
// whether the lock is its own.
TEST_F(ListenerConnTest, UnderALockTheUsersClickIsRefusedAndTheAssistantIsTold) {
  MoveWindow(main, 100, 100, 300, 200, TRUE);
  ShowWindow(main, SW_SHOW);
  HWND button = Make(CreateWindowEx(0, "BUTTON", "Apply", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 120, 40,
                                    main, reinterpret_cast<HMENU>(intptr_t{71}), nullptr, nullptr));
  ASSERT_TRUE(button);
  Pump(200);
  std::atomic<int> clicks{0};
  auto listener = Override();
  Override() = [&, listener](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (w == main && msg == WM_COMMAND && wp == MAKEWPARAM(71, BN_CLICKED)) clicks++;
    return listener(w, msg, wp, lp, result);
  };
  POINT at{60, 40};
  ClientToScreen(main, &at);
  const std::string waits =
      " \"0000000000000000\" " + std::to_string(kNoteUserInputWaits) + " \"\" ";
  const struct {
    const char* ownerPairing;  // nullptr: a plain client, no assistant's
    std::string note;
  } cases[] = {{"5151", "1" + waits}, {nullptr, "0" + waits}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.note);
    const int before = clicks.load();
    OnClients([&] {
      TestListenerClient snoop, c;
      ASSERT_TRUE(snoop.Open(port, kPin) && snoop.Handshake("5151"));
      snoop.Ask("STARTSNOOPING");
      ASSERT_TRUE(c.Open(port, kPin));
      if (row.ownerPairing) {
        ASSERT_TRUE(c.Handshake(row.ownerPairing));
      }
      ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
      for (int click = 0; click < 2; ++click) {
        auto faked = std::make_shared<std::atomic<bool>>(false);
        const POINT where = at;
        ASSERT_TRUE(OnMainLoop([faked, where] { *faked = FakeClickAt(where.x, where.y); }));
        ASSERT_TRUE(faked->load()) << "no XTest";
        // The click has reached the program by the time a round trip to
        // the X server has (the loop serves its events between the words).
        ASSERT_TRUE(OnMainLoop([] { gdk_display_sync(gdk_display_get_default()); }));
        for (int k = 0; k < 5; ++k) ASSERT_EQ(c.Ask("FRAME"), "0 ");
      }
      ASSERT_TRUE(OnMainLoop([] {}));
      EXPECT_EQ(clicks.load(), before) << "a click ran under the client's lock";
      // Told once for the whole lock, both clicks refused.
      std::vector<std::string> told;
      auto take = [&] {
        // A SNOOP with no note waiting gets no line back: its time-out.
        const std::string note = snoop.Ask("SNOOP", 1000);
        if (note.size() >= waits.size() && note.compare(note.size() - waits.size(), waits.size(), waits) == 0)
          told.push_back(note);
      };
      for (int k = 0; k < 10 && told.empty(); ++k) take();
      for (int k = 0; k < 2; ++k) take();
      EXPECT_EQ(told, std::vector<std::string>{row.note});
      c.Ask("UNLOCK ISLOCKEDBYME");
    });
    Pump(200);
    EXPECT_EQ(clicks.load(), before) << "a refused click ran at UNLOCK";
  }
}

// A client that opens a change under its lock and then sends nothing does
// not keep the program: the main loop is served (a timer fires) and the
// main window's close, from the window manager, ends the lock, gives up
// the client's change and closes its connection before the window closes.
TEST_F(ListenerConnTest, UnderAStalledChangeTheWindowsCloseEndsTheLockAndTheChange) {
  MakeSetting(1);
  HMENU bar = CreatePopupMenu();
  ASSERT_TRUE(SetMenu(main, bar));
  DestroyMenu(bar);
  std::atomic<int> closes{0};
  auto listener = Override();
  Override() = [&, listener](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (w == main && msg == WM_CLOSE) {
      closes++;
      *result = 0;
      return true;  // the close is heard; the window stays for the test's end
    }
    return listener(w, msg, wp, lp, result);
  };
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    ASSERT_EQ(c.Ask("LOCK BEGIN 0 13 6 SET3 ISLOCKEDBYME"), "1 ");
    EXPECT_TRUE(OnMainLoop([] {})) << "the main loop was not served under the open change";
    GtkWidget* window = main->nsWindow;
    EXPECT_TRUE(OnMainLoop([window] {
      GdkEvent* close = gdk_event_new(GDK_DELETE);
      close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
      close->any.send_event = TRUE;
      gdk_event_put(close);
      gdk_event_free(close);
    }));
    EXPECT_EQ(c.ReadLine(5000), "<closed>") << "the lock outlived the close";
  });
  EXPECT_TRUE(RunUntil([&] { return closes.load() == 1; }, 5000)) << "the close was not delivered";
  EXPECT_EQ(ListenerLockOwner(), nullptr);
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(scene->GetInt(0, 13), 1) << "the client's open change was kept";
  SetMenu(main, nullptr);
}
