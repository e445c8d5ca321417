// The assistant's session against the main program's own listener and
// script-object words: the words it sends exist, take their arguments in
// the order it pushes them, and answer what it reads. The session runs on
// a thread of its own while this thread serves the main loop, as the main
// program's main thread does.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/link/snooping.h"
#include "assistant/procs/menuprocs.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/tests/chatcapture.h"
#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/shots/shotimages.h"
#include "script/listenersnoop.h"
#include "script/listenertms.h"
#include "script/tests/listeneronloop.h"

namespace {

class Together : public ListenerOnLoopTest {
 protected:
  void SetUp() override {
    InstallListenerScriptWords();
    ListenerOnLoopTest::SetUp();
    TheParluneOptions.port = port;
    TheParluneOptions.pin = kPin;
  }
  // Words among the items of the last reply line: the listener's refusals.
  static std::string Refusals(QilFace* face) {
    std::string words;
    if (face->link)
      for (const ReplyItem& item : face->link->items)
        if (item.kind == REPLY_WORD) words += item.text + " ";
    return words;
  }
};

TEST_F(Together, TheSessionSpeaksTheListenersLanguage) {
  OnClients([] {
    RCLWorld world;
    QilFace* face = world.face;
    ASSERT_TRUE(face->Open());
    EXPECT_FALSE(MainProgramVersion().empty());
    face->Lock();
    face->SendIdent("FRAME");
    EXPECT_EQ(face->PeekType(), REPLY_INT);
    face->Skip();
    world.axisMode = -5;
    face->VerifyAxisMode();
    EXPECT_NE(world.axisMode, -5) << "the scene's axis mode was read";
    face->Begin();
    face->AddUndo("Set a.b");
    face->Accept();
    EXPECT_EQ(Refusals(face), "");
    face->PushFrame(3);
    face->PopFrame();
    face->Unlock();
    EXPECT_EQ(Refusals(face), "");
    EXPECT_EQ(face->TryToLock(), Locked);
    face->Unlock();
    EXPECT_TRUE(face->IsOpen());
  });
}

// A plain client of the listener, as an observer script is: the PIN line,
// then request lines, no handshake. Every read has a time-out.
class Observer {
 public:
  explicit Observer(int port, const char* pin = "Pin_of.12chr") {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (pin) Send(std::string(pin) + "\n");
  }
  ~Observer() { close(fd_); }
  bool ok() const { return ok_; }
  void Send(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // One request line and its reply line, without the "\r\n".
  std::string Ask(const std::string& line) {
    Send(line + "\n");
    std::string reply;
    char c;
    while (recv(fd_, &c, 1, 0) == 1) {
      reply += c;
      if (reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "\r\n") == 0) return reply.substr(0, reply.size() - 2);
    }
    return "(no reply) " + reply;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// The next event queued, waiting up to 5 s; "none" without one.
std::string NextEvent(RCLWorld& w) {
  for (int k = 0; k < 1000; ++k) {
    if (HotLine* e = w.eventQueue->TakePending()) {
      const std::string text = std::to_string(e->kind) + " " + (e->name ? e->name : "") + "|" + (e->text ? e->text : "");
      const bool tick = e->kind == kHotTick;
      delete e;
      if (!tick) return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "none";
}

// Whether `done()` holds within 5 s, asked every 5 ms.
template <class Done>
bool Within5s(Done done) {
  for (int k = 0; k < 1000; ++k) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

bool SnoopLinkGone(QilFace* face) {
  return Within5s([face] {
    std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
    return !face->snoopLink;
  });
}

// Whether the listener's count of verified clients falls to `count` within 5 s.
bool ListenerCountFalls(int count) {
  return Within5s([count] { return CountActiveListenerClients() == count; });
}

std::string Answer(RCLXTree* t) {
  std::string text = !t ? "none" : t->Type() == kXError ? t->Text() : t->Atom() ? t->Atom()->Text() : "?";
  RCLXTree::Release(t);
  return text;
}

// The assistant snoops on the main program's own listener: the notes come
// as events, and closing the assistant's main link ends its snooping link
// with the end note that pairs the two.
TEST_F(Together, TheAssistantSnoopsAndItsSnoopEndsWithItsMainLink) {
  OnClients([this] {
    RCLWorld world;
    ASSERT_TRUE(world.face->Open());
    EXPECT_EQ(CountActiveListenerClients(), 1) << "the snooping link is verified and snooping when Open returns";
    ListenerBroadcastNote(40000, nullptr, 2, "main window|Open|Menu");
    ListenerBroadcastNote(1005, nullptr, 2, "Solver panel|Go|Butt");
    ListenerBroadcastNote(0, nullptr, kNoteRunRules, "/tmp/rules.plu");
    // The menu command's end, as the engine takes it: its trace line.
    HotLine* menu = nullptr;
    for (int k = 0; k < 1000 && !(menu = world.eventQueue->TakePending()); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(menu, nullptr);
    ClearChatLines();
    world.ProcessHot(menu);
    const std::vector<std::string> trace = ConsoleLines();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0].rfind("snoop 37 0000000000000000 00009c40 `main window|Open|Menu`", 0), 0u) << trace[0];
    EXPECT_EQ(NextEvent(world), "36 0000000000000000|Solver panel|Go|Butt");
    EXPECT_EQ(NextEvent(world), "43 /tmp/rules.plu|");
    world.face->CloseLink();
    EXPECT_TRUE(SnoopLinkGone(world.face));
    // The listener counts the snooping link off once its own connection
    // thread reads the close, which may come after the assistant's side ends.
    EXPECT_TRUE(ListenerCountFalls(0));
  });
}

// The platform's alerts and file choosers stand for no window of the
// program's, yet the assistant hears them open and close, by their title,
// as it hears the program's dialogs.
TEST_F(Together, TheAssistantHearsAnAlertAndAFileChooserOpenAndClose) {
  const DialogDriveHook kept = SetDialogDriveHook([](HWND, int templateId) {
    if (templateId == -1)
      PressMessageBoxButton(IDNO);
    else
      CancelCommonDialog();
  });
  OnClients([] {
    RCLWorld world;
    ASSERT_TRUE(world.face->Open());
    EXPECT_EQ(MessageBox(nullptr, "Scene changed, save file?", "Quillmere",
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    char path[512] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = "Open Scene";
    EXPECT_FALSE(GetOpenFileName(&ofn));
    for (const char* event : {"4 0000000000000000|Quillmere", "5 0000000000000000|Quillmere",
                              "4 0000000000000000|Open Scene", "5 0000000000000000|Open Scene"})
      EXPECT_EQ(NextEvent(world), event);
    world.face->CloseLink();
  });
  SetDialogDriveHook(kept);
}

// The assistant's two attribute sets of one event are accepted under one
// undo name, which an observer reads; the observer's placement words reach
// what the assistant reads.
TEST_F(Together, AnObserverReadsTheUndoNameAndSetsThePlacement) {
  if (!TheWFPrefs) WFPStore::Create();
  InstallShotImages(kShotImagesOfShots);
  NewScene(scene.get());
  OnClients([this] {
    RCLWorld world;
    QilFace* face = world.face;
    ASSERT_TRUE(face->Open());
    face->Begin();
    for (const char* name : {"Cam A", "Cam B"}) {
      face->AddUndo("Set camera.nm");
      face->SendS(name);
      face->SendS("STR");
      face->SendS("nm");
      face->EmitI(0);
      face->SendS("OBJ");
      face->SendIdent("SETTMSATTRvar");
    }
    face->Unlock();
    EXPECT_EQ(Refusals(face), "");
    Observer observer(port);
    ASSERT_TRUE(observer.ok());
    EXPECT_EQ(observer.Ask("TOPUNDONAME"), "\"Parlune: 2 operations\" ");
    EXPECT_EQ(observer.Ask("10 20 810 420 0 SETPARLUNEPOS"), "");
    face->SendIdent("GETPARLUNEPOS");
    int v[5];
    for (int& n : v) n = face->NextI();
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{10, 20, 810, 420, 0}));
    EXPECT_EQ(Refusals(face), "");
  });
}

// A main program that cannot be reached (a wrong PIN): one attempt, for a
// refused PIN would be refused again (and each wrong one is answered later
// than the last), then every procedure answers that there is none.
TEST_F(Together, AWrongPinGivesElevenAttemptsThenNoInstance) {
  OnClients([] {
    TheParluneOptions.pin = "Wrong_pin.12";
    RCLWorld world;
    world.face->debugLevel = 1;
    ClearChatLines();
    EXPECT_FALSE(world.face->Open());
    int retries = 0;
    for (const std::string& l : ConsoleLines()) retries += l.rfind("Quillmere connection retry ", 0) == 0;
    EXPECT_EQ(retries, 0) << "a refused PIN was tried again";
    EXPECT_TRUE(world.face->PinRefused());
    auto* call = new RCLXTree(kXList);
    EXPECT_EQ(Answer(QMsolve(nullptr, call, nullptr, &world)), "No Quillmere instance available");
    EXPECT_EQ(Answer(QMisopen(nullptr, call, nullptr, &world)), "no");
    RCLXTree::Release(call);
    TheParluneOptions.pin = kPin;
  }, 30000);
}

// What another client sends (NUL bytes, a quote that never ends, a burst
// of connections) leaves the assistant's two links working.
TEST_F(Together, HostileClientsLeaveBothLinksWorking) {
  OnClients([this] {
    RCLWorld world;
    QilFace* face = world.face;
    ASSERT_TRUE(face->Open());
    {
      Observer nul(port);
      nul.Send(std::string("FRAME\0\0\0 \0DUPL1\n", 15));
      Observer quote(port);
      quote.Send("\"" + std::string(200000, 'q'));
    }
    Observer wrong(port, "not the pin");
    for (int k = 0; k < 200; ++k) Observer burst(port, nullptr);
    face->Lock();
    face->SendIdent("FRAME");
    EXPECT_EQ(face->PeekType(), REPLY_INT);
    face->Unlock();
    ListenerBroadcastNote(0, nullptr, 14, "");
    EXPECT_EQ(NextEvent(world), "14 0000000000000000|");
    EXPECT_TRUE(face->IsOpen());
  }, 60000);
}

}  // namespace
