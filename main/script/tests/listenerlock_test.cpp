// A client's lock beside the user: the modal windows brought up inside it,
// the user's and a reader's input under it, and its owner's words.
#include <atk/atk.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls.h"
#include "platform/controls_pvt.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/view.h"
#include "testing/testutil.h"
#include "platform/window.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xdndsource.h"
#include "platform/tests/xinput.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/tests/listenerclient.h"
#include "script/tests/listeneronloop.h"

namespace {

constexpr int kNoAnswer = -100;

// The alert shown now, mapped, or null. Main thread.
GtkWidget* ShownAlert() {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = tops; l && !found; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_mapped(w)) found = w;
  }
  g_list_free(tops);
  return found;
}

GtkWidget* AlertOk() {
  GtkWidget* alert = ShownAlert();
  return alert ? gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), IDOK) : nullptr;
}

// The user's click on the alert's OK, through the X server.
bool ClickAlertOk() {
  GtkWidget* ok = AlertOk();
  if (!ok) return false;
  GtkWidget* top = gtk_widget_get_toplevel(ok);
  GtkAllocation a;
  gtk_widget_get_allocation(ok, &a);
  int x = 0, y = 0, ox = 0, oy = 0;
  if (!gtk_widget_translate_coordinates(ok, top, a.width / 2, a.height / 2, &x, &y)) return false;
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return FakeClickAt(ox + x, oy + y);
}

// A screen reader's press of the alert's OK, through its accessible.
bool ReaderPressesAlertOk() {
  GtkWidget* ok = AlertOk();
  return ok && atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(ok)), 0);
}

// The text entry a field control shows.
GtkWidget* EntryOf(HWND field) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> look = [&](GtkWidget* w) {
    if (found || !w) return;
    if (GTK_IS_ENTRY(w)) found = w;
    else if (GTK_IS_CONTAINER(w))
      gtk_container_forall(
          GTK_CONTAINER(w), [](GtkWidget* c, gpointer f) { (*static_cast<decltype(look)*>(f))(c); }, &look);
  };
  look(field->nsView);
  return found;
}

class ListenerLockTest : public ListenerOnLoopTest {
 protected:
  // The main window shown, with a menu (so it is the window Quit closes)
  // and a button whose first press shows a tip in a modal alert, as the
  // toolbar's Undo does.
  void SetUp() override {
    ListenerOnLoopTest::SetUp();
    HMENU bar = CreatePopupMenu();
    ASSERT_TRUE(SetMenu(main, bar));
    DestroyMenu(bar);
    ASSERT_TRUE(SetAboutAndQuitItems(kAboutId, "Quillmere"));
    MoveWindow(main, 100, 100, 300, 200, TRUE);
    ShowWindow(main, SW_SHOW);
    ASSERT_TRUE(Make(CreateWindowEx(0, "BUTTON", "Undo", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 120, 40, main,
                                    reinterpret_cast<HMENU>(intptr_t{kUndoId}), nullptr, nullptr)));
    Pump(100);
    auto listener = Override();
    Override() = [this, listener](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
      if (w == main && msg == WM_COMMAND && wp == MAKEWPARAM(kUndoId, BN_CLICKED)) {
        answer = MessageBox(main, "You can right-click Undo for a menu of the steps.", "Quillmere", MB_OK);
        *result = 0;
        return true;
      }
      if (w == main && msg == WM_CLOSE) {
        closes++;
        *result = 0;
        return true;  // heard; the window stays for the next case
      }
      return listener(w, msg, wp, lp, result);
    };
  }
  void TearDown() override {
    SetMenu(main, nullptr);
    ListenerOnLoopTest::TearDown();
  }

  static constexpr int kUndoId = 81, kAboutId = 556;
  std::atomic<int> answer{kNoAnswer};
  std::atomic<int> closes{0};
};

// An alert brought up inside a client's lock, by the client's own press
// (its word waits for the alert) or by a click it posted (its later words
// come while the alert is up), takes the user's click and a reader's press
// on its OK; the owner's words, UNLOCK too, are answered while it is up;
// Ctrl+Q and Quit from the menu strip under it end the alert, then the
// lock (the client's connection closes), then reach the main window as a
// close.
TEST_F(ListenerLockTest, AnAlertBroughtUpUnderALockTakesTheUsersInputAndTheOwnerIsAnswered) {
  enum Bring { kByWord, kByPost };
  enum End { kPointer, kReader, kQuitKey, kQuitMenu };
  const struct Row {
    Bring bring;
    End end;
    const char* name;
  } rows[] = {
      {kByWord, kPointer, "word, pointer"}, {kByWord, kReader, "word, reader"},
      {kByPost, kPointer, "post, pointer"}, {kByPost, kReader, "post, reader"},
      {kByWord, kQuitKey, "word, Ctrl+Q"},  {kByPost, kQuitKey, "post, Ctrl+Q"},
      {kByWord, kQuitMenu, "word, Quit"},   {kByPost, kQuitMenu, "post, Quit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answer = kNoAnswer;
    closes = 0;
    OnClients([&] {
      TestListenerClient c;
      ASSERT_TRUE(c.Open(port, kPin));
      ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
      ASSERT_TRUE(c.Send(row.bring == kByWord ? "MAINWINDOW 81 FINDBYID2 CLICKBUTTON1\n"
                                              : "MAINWINDOW 81 FINDBYID2 PCLICKBUTTON1\n"));
      if (row.bring == kByPost) EXPECT_EQ(c.ReadLine(), "");
      bool up = false;
      ASSERT_TRUE(Within(10000, [&] { return OnMainLoop([&up] { up = AlertOk() != nullptr; }) && up; }))
          << "no alert came";
      const bool quits = row.end == kQuitKey || row.end == kQuitMenu;
      if (row.bring == kByPost && !quits)
        EXPECT_EQ(c.Ask("FRAME UNLOCK ISLOCKEDBYME"), "0 0 ") << "the owner's words waited for the alert";
      bool done = false;
      ASSERT_TRUE(OnMainLoop([&] {
        gdk_display_sync(gdk_display_get_default());
        done = row.end == kPointer    ? ClickAlertOk()
               : row.end == kReader   ? ReaderPressesAlertOk()
               : row.end == kQuitKey  ? FakeKeyToGtkWindow(ShownAlert(), 'q', true)
                                      : ChooseApplicationMenuItem("Quit Quillmere");
      }));
      ASSERT_TRUE(done) << "no XTest or no OK";
      const bool closed = Within(5000, [&] { return answer.load() != kNoAnswer; });
      EXPECT_TRUE(closed) << "the alert did not take the input";
      if (!closed) {
        // Left to itself the alert would keep the lock for good.
        OnMainLoop([] { DismissMessageBox(); });
        Within(5000, [&] { return answer.load() != kNoAnswer; });
        c.Ask("UNLOCK");
        return;
      }
      if (quits) {
        EXPECT_EQ(answer.load(), IDCANCEL);
        std::string reply;
        for (int k = 0; k < 3 && reply != "<closed>"; ++k) reply = c.ReadLine(5000);
        EXPECT_EQ(reply, "<closed>") << "the lock outlived the quit";
        EXPECT_TRUE(Within(5000, [&] { return closes.load() == 1; })) << "the quit did not reach the window";
        return;
      }
      EXPECT_EQ(answer.load(), IDOK);
      if (row.bring == kByWord) {
        EXPECT_EQ(c.ReadLine(), "") << "the press was not answered once the alert closed";
        EXPECT_EQ(c.Ask("UNLOCK ISLOCKEDBYME"), "0 ");
      }
      EXPECT_EQ(closes.load(), 0);
    }, 60000);
    EXPECT_EQ(ListenerLockOwner(), nullptr);
    EXPECT_FALSE(IsModalRunning());
  }
}

// Under a client's lock a screen reader's press (of a native button and of
// a drawn one) and its edit of a field are the user's input: refused with
// the beep, not
// run then and not at UNLOCK, and the status line says who holds the
// program, the assistant or another program, until the lock ends. The
// same actions after the lock take effect.
TEST_F(ListenerLockTest, UnderALockAReadersPressAndEditAreRefusedAndTheStatusLineSaysWhoHolds) {
  HWND status = Child(main, 0, 170, 300, 20, WS_CHILD | WS_VISIBLE, "STATIC", 90);
  scene->statusWindow = status;
  HWND button = Child(main, 150, 20, 100, 30, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, "BUTTON", 82);
  SetWindowText(button, "Clear");
  HWND drawn = Child(main, 150, 60, 100, 30);
  SetAccessibleControl(drawn, kAccessPushButton, "Reset");
  HWND field = Child(main, 150, 100, 120, 24, WS_CHILD | WS_VISIBLE | WS_BORDER, "EDIT", 83);
  Pump(100);
  std::atomic<int> cleared{0}, reset{0};
  auto fixture = Override();
  Override() = [&, fixture](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (w == main && msg == WM_COMMAND && wp == MAKEWPARAM(82, BN_CLICKED)) cleared++;
    if (w == drawn && msg == BM_CLICK) reset++;
    return fixture(w, msg, wp, lp, result);
  };
  auto fieldText = [&] {
    char text[64] = "";
    GetWindowText(field, text, sizeof text);
    return std::string(text);
  };
  auto native = [](HWND w) { return HolderOf(w) ? HolderOf(w)->native : w->nsView; };
  const struct Action {
    const char* name;
    std::function<void()> act;
    std::function<bool()> acted;
  } actions[] = {
      {"press of a button",
       [&] { atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(native(button))), 0); },
       [&] { return cleared.load() > 0; }},
      {"press of a drawn button",
       [&] { atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(drawn->nsView)), 0); },
       [&] { return reset.load() > 0; }},
      {"edit of a field",
       [&] {
         AtkObject* entry = gtk_widget_get_accessible(EntryOf(field));
         atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(entry), "shot_07");
       },
       [&] { return fieldText() == "shot_07"; }},
  };
  const struct Owner {
    const char* pairing;  // null: a plain client
    const char* word;
  } owners[] = {
      {nullptr,
       "Another program is working in Quillmere through its command connection: your input is "
       "refused "
       "until it lets go; Quit ends it."},
      {"5151",
       "Parlune is working in Quillmere: your input is refused until it is done; Quit ends it."},
  };
  auto statusText = [&] {
    char text[256] = "";
    GetWindowText(status, text, sizeof text);
    return std::string(text);
  };
  for (const Action& a : actions) {
    for (const Owner& o : owners) {
      SCOPED_TRACE(std::string(a.name) + (o.pairing ? ", the assistant's lock" : ", a program's lock"));
      cleared = 0;
      reset = 0;
      SetWindowText(field, "");
      SetWindowText(status, "");
      OnClients([&] {
        TestListenerClient c;
        ASSERT_TRUE(c.Open(port, kPin));
        if (o.pairing) ASSERT_TRUE(c.Handshake(o.pairing));
        ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
        BellWatch* bells = WatchBells();
        ASSERT_NE(bells, nullptr) << "no keyboard extension";
        ASSERT_TRUE(OnMainLoop(a.act));
        for (int k = 0; k < 5; ++k) ASSERT_EQ(c.Ask("FRAME"), "0 ");
        int rung = 0;
        ASSERT_TRUE(OnMainLoop([&] { rung = BellsRung(bells); }));
        EndBellWatch(bells);
        EXPECT_FALSE(a.acted()) << "the reader acted under the client's lock";
        EXPECT_EQ(rung, 1) << "the refusal was not heard";
        EXPECT_EQ(statusText(), o.word);
        ASSERT_EQ(c.Ask("UNLOCK ISLOCKEDBYME"), "0 ");
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(OnMainLoop([] {}));
        EXPECT_FALSE(a.acted()) << "the refused action ran at UNLOCK";
        EXPECT_EQ(statusText(), "") << "the word outlived the lock";
      });
      a.act();
      EXPECT_TRUE(RunUntil(a.acted, 5000)) << "the action does nothing without a lock";
    }
  }
  scene->statusWindow = nullptr;
}

// Under a client's lock the user's click, Delete, drag, Ctrl+Z and a held
// key's repeats are refused with one beep each (a press, not a repeat), whatever the client does meanwhile (only reads, moves to
// another frame, changes a setting of the scene): none of it reaches the windows
// then, nor at UNLOCK, which is answered at once. The same input after the
// lock reaches them.
TEST_F(ListenerLockTest, UnderALockTheUsersInputIsRefusedNotRunAtTheUnlock) {
  HWND pad = Child(main, 150, 20, 120, 120);
  Pump(50);
  scene->Begin("Begin() at listenerlock_test");
  scene->NewNodeTab(0);
  scene->SetInt(1, 0, 13);
  scene->Accept("settings");
  std::atomic<int> clicks{0}, deletes{0}, drags{0}, undos{0}, rights{0};
  constexpr unsigned long kRight = 0xff53;
  auto fixture = Override();
  Override() = [&, fixture](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (w == main && msg == WM_COMMAND && wp == MAKEWPARAM(kUndoId, BN_CLICKED)) {
      clicks++;
      *result = 0;
      return true;  // not the tip's alert: only the click is counted here
    }
    if (w == pad && msg == WM_KEYDOWN && wp == VK_DELETE) deletes++;
    if (w == pad && msg == WM_KEYDOWN && wp == 'Z') undos++;
    if (w == pad && msg == WM_KEYDOWN && wp == VK_RIGHT) rights++;
    if (w == pad && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || (msg == WM_MOUSEMOVE && (wp & MK_LBUTTON))))
      drags++;
    return fixture(w, msg, wp, lp, result);
  };
  POINT button{60, 40}, from{170, 40}, to{230, 100};
  ClientToScreen(main, &button);
  ClientToScreen(main, &from);
  ClientToScreen(main, &to);
  HWND top = main;
  struct Input {
    const char* name;
    std::function<bool()> make;  // on the main thread; false without XTest
    std::atomic<int>* seen;
  };
  std::vector<Input> inputs = {
      {"a click", [&] { return FakeClickAt(button.x, button.y); }, &clicks},
      {"Delete",
       [&] {
         SetFocus(pad);
         return FakeKey(top, 0xffff);
       },
       &deletes},
      {"a drag",
       [&] {
         return FakeMotionTo(from.x, from.y) && FakeButton(1, true) && FakeMotionTo(to.x, to.y) &&
                FakeButton(1, false);
       },
       &drags},
      {"Ctrl+Z",
       [&] {
         SetFocus(pad);
         return FakeKey(top, 'z', true);
       },
       &undos},
  };
  inputs.push_back({"Right held, repeating",
                    [&] {
                      SetFocus(pad);
                      // A modifier first only gives the window the keyboard
                      // (refused without a sound); then the key held past
                      // the server's repeat delay, so that it repeats.
                      if (!FakeKey(top, kKeysymShiftL) || !FakeKeyTransition(kRight, true)) return false;
                      g_usleep(1200 * 1000);
                      return FakeKeyTransition(kRight, false);
                    },
                    &rights});
  const struct Change {
    const char* line;
    const char* reply;
  } changes[] = {{"FRAME", "0 "}, {"12 SETFRAME1 FRAME", "12 "}, {"BEGIN 0 13 7 SET3 \"set\" ACCEPT1 0 13 GET2", "7 "}};
  for (const Input& in : inputs) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(in.name) + " under " + change.line);
      *in.seen = 0;
      scene->currentFrame = 0;
      OnClients([&] {
        TestListenerClient c;
        ASSERT_TRUE(c.Open(port, kPin));
        ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
        BellWatch* bells = WatchBells();
        ASSERT_NE(bells, nullptr) << "no keyboard extension";
        bool made = false;
        ASSERT_TRUE(OnMainLoop([&] { made = in.make(); }));
        ASSERT_TRUE(made) << "no XTest";
        // The input has reached the program by the time a round trip to
        // the X server has (the loop serves its events between the words).
        ASSERT_TRUE(OnMainLoop([] { gdk_display_sync(gdk_display_get_default()); }));
        EXPECT_EQ(c.Ask(change.line), change.reply);
        int rung = 0;
        ASSERT_TRUE(OnMainLoop([&] { rung = BellsRung(bells); }));
        EndBellWatch(bells);
        EXPECT_EQ(in.seen->load(), 0) << "ran under the client's lock";
        EXPECT_EQ(rung, 1) << "the refusal was not heard, once";
        EXPECT_EQ(c.Ask("UNLOCK ISLOCKEDBYME", 2000), "0 ");
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(OnMainLoop([] {}));
        EXPECT_EQ(in.seen->load(), 0) << "ran at UNLOCK, on what the client left";
      });
      ASSERT_TRUE(in.make());
      EXPECT_TRUE(RunUntil([&] { return in.seen->load() > 0; }, 5000)) << "the input does nothing without a lock";
      Pump(20);
    }
  }
}

}  // namespace

namespace {

// The first item of a shown GTK menu, and its middle on the screen.
GtkWidget* FirstItem(GtkWidget* menu) {
  GList* items = menu ? gtk_container_get_children(GTK_CONTAINER(menu)) : nullptr;
  GtkWidget* item = items ? GTK_WIDGET(items->data) : nullptr;
  g_list_free(items);
  return item;
}

bool ItemMiddle(GtkWidget* item, POINT* at) {
  GdkWindow* shown = item ? gtk_widget_get_window(gtk_widget_get_toplevel(item)) : nullptr;
  if (!shown || !gdk_window_is_visible(shown)) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(item, &a);
  int ox = 0, oy = 0, x = 0, y = 0;
  gdk_window_get_origin(shown, &ox, &oy);
  if (!gtk_widget_translate_coordinates(item, gtk_widget_get_toplevel(item), a.width / 2, a.height / 2, &x, &y))
    return false;
  *at = POINT{ox + x, oy + y};
  return true;
}

}  // namespace

// Every way in that reached the scene beside a client's lock is held by it,
// a read-only lock and an open change alike: a choice from a context menu
// opened before the lock (the pointer's and a reader's) and another
// program's drop. The refused input is heard once and said on the status
// line, does not run at UNLOCK, and the scene, its frame and its undo
// history are as the client left them; after the lock the same input acts.
// (Playback started before the lock holds its frame through the lock and
// goes on after it: ui/tests/playlock_test.cpp, with the real player.)
TEST_F(ListenerLockTest, UnderALockNoOtherWayInChangesTheScene) {
  HWND status = Child(main, 0, 170, 300, 20, WS_CHILD | WS_VISIBLE, "STATIC", 90);
  scene->statusWindow = status;
  DragAcceptFiles(main, TRUE);
  Pump(50);
  constexpr int kSetStartId = 91;
  std::atomic<int> chosen{0}, dropped{0};
  auto fixture = Override();
  Override() = [&, fixture](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (w == main && msg == WM_COMMAND && LOWORD(wp) == kSetStartId) {
      // What the time bar's "Set shot start at click" does: a step of its
      // own (under a client's open change it would halt the program).
      chosen++;
      if (!scene->holding) {
        scene->Begin("Set shot start to click");
        scene->currentFrame = 9;
        scene->Accept("Set shot start to click");
      }
      *result = 0;
      return true;
    }
    if (w == main && msg == WM_DROPFILES) {
      dropped++;
      std::free(reinterpret_cast<char*>(wp));
      *result = 0;
      return true;
    }
    return fixture(w, msg, wp, lp, result);
  };
  HMENU popup = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuString(popup, kSetStartId, "Set shot start at click", 0));
  auto openPopup = [&] {
    POINT at{60, 120};
    ClientToScreen(main, &at);
    FakeMotionTo(at.x, at.y);
    TrackPopupMenu(popup, 0, at.x, at.y, 0, main, nullptr);
    return RunUntil([] { return OpenPopupMenuOrigin().x >= 0; }, 5000);
  };
  auto closePopup = [] {
    if (GtkWidget* shown = OpenPopupMenuWidget()) gtk_menu_popdown(GTK_MENU(shown));
    Pump(20);
  };
  POINT dropAt{150, 100};
  ClientToScreen(main, &dropAt);
  const std::string uri = "file://" + TestFolder() + "/other.qmf";

  enum Way { kPopupPointer, kPopupReader, kDrop };
  const struct Row {
    Way way;
    const char* name;
    bool heard;  // the user's input, refused aloud
  } ways[] = {
      {kPopupPointer, "a click on a context menu's item opened before the lock", true},
      {kPopupReader, "a reader's press on a context menu's item opened before the lock", true},
      {kDrop, "another program's drop", true},
  };
  const struct Lock {
    const char* line;
    const char* reply;
    const char* end;
  } locks[] = {{"LOCK ISLOCKEDBYME", "1 ", "UNLOCK ISLOCKEDBYME"},
               {"LOCK BEGIN ISLOCKEDBYME", "1 ", "CANCEL UNLOCK ISLOCKEDBYME"}};
  auto statusText = [&] {
    char text[256] = "";
    GetWindowText(status, text, sizeof text);
    return std::string(text);
  };
  for (const Row& row : ways) {
    for (const Lock& lock : locks) {
      SCOPED_TRACE(std::string(row.name) + " under " + lock.line);
      chosen = 0;
      dropped = 0;
      scene->currentFrame = 29;
      SetWindowText(status, "");
      if (row.way == kPopupPointer || row.way == kPopupReader) ASSERT_TRUE(openPopup()) << "no popup shown";
      const int revision = scene->revision, steps = scene->undoable.Count();
      OnClients([&] {
        TestListenerClient c;
        ASSERT_TRUE(c.Open(port, kPin));
        ASSERT_EQ(c.Ask(lock.line), lock.reply);
        BellWatch* bells = WatchBells();
        ASSERT_NE(bells, nullptr) << "no keyboard extension";
        int frame = -1;
        ASSERT_TRUE(OnMainLoop([&] { frame = scene->currentFrame; }));
        bool made = true;
        switch (row.way) {
          case kPopupPointer:
            ASSERT_TRUE(OnMainLoop([&] {
              POINT at{};
              made = ItemMiddle(FirstItem(OpenPopupMenuWidget()), &at) && FakeClickAt(at.x, at.y);
              gdk_display_sync(gdk_display_get_default());
            }));
            break;
          case kPopupReader:
            ASSERT_TRUE(OnMainLoop([&] {
              GtkWidget* item = FirstItem(OpenPopupMenuWidget());
              made = item != nullptr;
              if (made) atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(item)), 0);
            }));
            break;
          case kDrop: {
            const DropOutcome outcome = DropFileAt(dropAt.x, dropAt.y, uri.c_str(), 5000);
            EXPECT_EQ(DropOutcomeName(outcome), DropOutcomeName(DropOutcome::kRefused));
            made = outcome != DropOutcome::kNoServer;
            break;
          }
        }
        ASSERT_TRUE(made) << "no XTest, no popup or no drop site";
        // The frame stays the client's through reads a playback tick apart.
        const std::string at = std::to_string(frame) + " ";
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(c.Ask("FRAME"), at);
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        int rung = 0;
        ASSERT_TRUE(OnMainLoop([&] { rung = BellsRung(bells); }));
        EndBellWatch(bells);
        EXPECT_EQ(chosen.load(), 0) << "the popup's choice ran under the client's lock";
        EXPECT_EQ(dropped.load(), 0) << "the drop reached the window under the client's lock";
        EXPECT_EQ(rung, row.heard ? 1 : 0) << "the refusal was not heard once";
        if (row.heard) EXPECT_EQ(statusText().rfind("Another program is working in Quillmere", 0), 0u) << statusText();
        EXPECT_EQ(c.Ask(lock.end, 2000), "0 ");
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(OnMainLoop([] {}));
        EXPECT_EQ(chosen.load(), 0) << "the popup's choice ran at UNLOCK";
        EXPECT_EQ(dropped.load(), 0) << "the drop ran at UNLOCK";
      });
      EXPECT_EQ(scene->revision, revision) << "the scene changed beside the client";
      EXPECT_EQ(scene->undoable.Count(), steps) << "the undo history changed beside the client";
      // The same input without the lock acts.
      switch (row.way) {
        case kPopupPointer:
        case kPopupReader: {
          GtkWidget* item = FirstItem(OpenPopupMenuWidget());
          ASSERT_NE(item, nullptr) << "the refused press closed the popup";
          POINT at{};
          if (row.way == kPopupPointer) ASSERT_TRUE(ItemMiddle(item, &at) && FakeClickAt(at.x, at.y));
          else atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(item)), 0);
          EXPECT_TRUE(RunUntil([&] { return chosen.load() > 0; }, 5000)) << "the choice does nothing without a lock";
          closePopup();
          break;
        }
        case kDrop: {
          std::atomic<DropOutcome> outcome{DropOutcome::kNoAnswer};
          std::thread source([&] { outcome = DropFileAt(dropAt.x, dropAt.y, uri.c_str(), 5000); });
          EXPECT_TRUE(RunUntil([&] { return dropped.load() > 0; }, 8000)) << "the drop does nothing without a lock";
          RunUntil([&] { return outcome.load() != DropOutcome::kNoAnswer; }, 8000);
          source.join();
          EXPECT_EQ(DropOutcomeName(outcome.load()), DropOutcomeName(DropOutcome::kTaken));
          break;
        }
      }
      Pump(20);
    }
  }
  DestroyMenu(popup);
  scene->statusWindow = nullptr;
}

namespace {

// Counts GLib's criticals and warnings (GDK's, GTK's, GObject's casts,
// ATK's) while it lives: each one is a fault here.
class CriticalCount {
 public:
  CriticalCount() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                       Count, this));
  }
  ~CriticalCount() {
    for (size_t k = 0; k < ids_.size(); ++k) g_log_remove_handler(kDomains[k], ids_[k]);
  }
  int count() const { return count_.load(); }
  // Every message heard, one a line.
  std::string heard() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return last_;
  }

 private:
  static void Count(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
    auto* c = static_cast<CriticalCount*>(self);
    c->count_++;
    std::lock_guard<std::mutex> hold(c->mutex_);
    c->last_ += std::string(domain ? domain : "") + ": " + (message ? message : "") + "\n";
  }
  static constexpr const char* kDomains[] = {"Gdk", "Gtk", "GLib-GObject", "Atk", "GLib"};
  std::vector<guint> ids_;
  std::atomic<int> count_{0};
  mutable std::mutex mutex_;
  std::string last_;
};

// The strip's menu titles (the application menu's left out) and each one's
// items, as GTK shows them.
std::vector<GtkWidget*> StripTitles() {
  std::vector<GtkWidget*> titles;
  GList* children = MenuBarWidget() ? gtk_container_get_children(GTK_CONTAINER(MenuBarWidget())) : nullptr;
  for (GList* l = children; l; l = l->next) titles.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  if (!titles.empty()) titles.erase(titles.begin());
  return titles;
}

std::vector<GtkWidget*> ItemsOf(GtkWidget* title) {
  std::vector<GtkWidget*> items;
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
  GList* children = menu ? gtk_container_get_children(GTK_CONTAINER(menu)) : nullptr;
  for (GList* l = children; l; l = l->next) items.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return items;
}

}  // namespace

// A reader's press on each item of the strip's menus, the menus closed,
// runs its command with no critical from GDK or GTK; under a client's
// lock each press is refused as every other input is, with the beep and
// the status line's word, and so is the pointer's press on each menu's
// title; nothing runs then, nor at UNLOCK.
TEST_F(ListenerLockTest, TheStripsMenusRefuseAloudUnderALockAndAReadersPressPrintsNoCritical) {
  HWND status = Child(main, 0, 170, 300, 20, WS_CHILD | WS_VISIBLE, "STATIC", 90);
  scene->statusWindow = status;
  HMENU bar = GetMenu(main);
  ASSERT_NE(bar, nullptr);
  const struct Command {
    const char* menu;
    const char* title;
    UINT id;
  } commands[] = {{"&File", "&Open Scene...", 601}, {"&File", "&Save", 602}, {"&Edit", "&Undo", 603},
                  {"&Track", "Clean up &trackers...", 604}};
  std::map<std::string, HMENU> menus;
  for (const Command& c : commands) {
    if (!menus.count(c.menu)) {
      menus[c.menu] = CreatePopupMenu();
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_SUBMENU | MIIM_TYPE;
      info.fType = MFT_STRING;
      info.hSubMenu = menus[c.menu];
      info.dwTypeData = const_cast<char*>(c.menu);
      ASSERT_TRUE(InsertMenuItem(bar, GetMenuItemCount(bar), TRUE, &info));
    }
    ASSERT_TRUE(AppendMenuString(menus[c.menu], c.id, c.title));
  }
  Pump(100);
  std::map<UINT, int> ran;
  auto fixture = Override();
  Override() = [&, fixture](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (w == main && msg == WM_COMMAND && LOWORD(wp) >= 601 && LOWORD(wp) <= 604) {
      ran[LOWORD(wp)]++;
      *result = 0;
      return true;
    }
    return fixture(w, msg, wp, lp, result);
  };
  auto press = [](GtkWidget* item) { atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(item)), 0); };
  std::vector<GtkWidget*> items;
  for (GtkWidget* title : StripTitles())
    for (GtkWidget* item : ItemsOf(title)) items.push_back(item);
  ASSERT_EQ(items.size(), std::size(commands));
  CriticalCount criticals;
  for (size_t k = 0; k < items.size(); ++k) {
    press(items[k]);
    EXPECT_TRUE(RunUntil([&] { return ran[commands[k].id] == 1; }, 5000)) << commands[k].title;
  }
  EXPECT_EQ(criticals.count(), 0) << criticals.heard();
  ran.clear();
  char text[256] = "";
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
    for (size_t k = 0; k < items.size(); ++k) {
      SCOPED_TRACE(commands[k].title);
      BellWatch* bells = WatchBells();
      ASSERT_NE(bells, nullptr) << "no keyboard extension";
      ASSERT_TRUE(OnMainLoop([&] { press(items[k]); }));
      EXPECT_EQ(c.Ask("FRAME"), "0 ");
      int rung = 0;
      ASSERT_TRUE(OnMainLoop([&] {
        rung = BellsRung(bells);
        GetWindowText(status, text, sizeof text);
      }));
      EndBellWatch(bells);
      EXPECT_EQ(rung, 1) << "the menu's refusal was not heard";
      EXPECT_EQ(std::string(text).rfind("Another program is working in Quillmere", 0), 0u) << text;
    }
    for (GtkWidget* title : StripTitles()) {
      SCOPED_TRACE(gtk_menu_item_get_label(GTK_MENU_ITEM(title)));
      BellWatch* bells = WatchBells();
      ASSERT_NE(bells, nullptr) << "no keyboard extension";
      bool clicked = false;
      ASSERT_TRUE(OnMainLoop([&] {
        POINT at{};
        clicked = ItemMiddle(title, &at) && FakeClickAt(at.x, at.y);
        gdk_display_sync(gdk_display_get_default());
      }));
      ASSERT_TRUE(clicked) << "no XTest or no strip";
      EXPECT_EQ(c.Ask("FRAME"), "0 ");
      int rung = 0;
      ASSERT_TRUE(OnMainLoop([&] { rung = BellsRung(bells); }));
      EndBellWatch(bells);
      EXPECT_EQ(rung, 1) << "the click on the menu's title was not heard";
    }
    ASSERT_EQ(c.Ask("UNLOCK ISLOCKEDBYME"), "0 ");
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(OnMainLoop([] {}));
  });
  EXPECT_TRUE(ran.empty()) << "a menu's command ran under the client's lock or at UNLOCK";
  EXPECT_EQ(criticals.count(), 0) << criticals.heard();
  scene->statusWindow = nullptr;
}

// Under a lock that never ends (its owner stopped: it locked and then
// sends nothing) a context menu opened before the lock holds GTK's grab;
// Ctrl+Q, typed while that menu has the keyboard, and the main window's
// close still quit as the menu strip's Quit does: the menu closes, the
// lock ends (the owner's connection closes) and the close reaches the
// main window.
TEST_F(ListenerLockTest, UnderAStoppedOwnersLockQuitByTheKeyboardEndsAContextMenuAndTheLock) {
  HMENU popup = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuString(popup, 91, "Set shot start at click", 0));
  enum Quit { kCtrlQ, kClose };
  const struct Row {
    Quit quit;
    const char* name;
  } rows[] = {{kCtrlQ, "Ctrl+Q in the context menu"}, {kClose, "the main window's close"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    closes = 0;
    POINT at{60, 120};
    ClientToScreen(main, &at);
    FakeMotionTo(at.x, at.y);
    TrackPopupMenu(popup, 0, at.x, at.y, 0, main, nullptr);
    ASSERT_TRUE(RunUntil([] { return OpenPopupMenuOrigin().x >= 0; }, 5000)) << "no popup shown";
    OnClients([&] {
      TestListenerClient c;
      ASSERT_TRUE(c.Open(port, kPin));
      ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
      // A word answered inside the lock's loop: the user's input is held by
      // now (the lock's answer comes just before the hold begins).
      ASSERT_EQ(c.Ask("ISLOCKEDBYME"), "1 ");
      bool made = false;
      ASSERT_TRUE(OnMainLoop([&] {
        if (row.quit == kCtrlQ) {
          made = FakeKeyToGtkWindow(gtk_widget_get_toplevel(OpenPopupMenuWidget()), 'q', true);
        } else {
          GdkEvent* close = gdk_event_new(GDK_DELETE);
          close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(main->nsWindow)));
          close->any.send_event = TRUE;
          gdk_event_put(close);
          gdk_event_free(close);
          made = true;
        }
      }));
      ASSERT_TRUE(made) << "no XTest";
      std::string reply;
      for (int k = 0; k < 3 && reply != "<closed>"; ++k) reply = c.ReadLine(5000);
      EXPECT_EQ(reply, "<closed>") << "the lock outlived the quit";
    }, 60000);
    EXPECT_TRUE(RunUntil([&] { return closes.load() == 1; }, 5000)) << "the quit did not reach the window";
    EXPECT_TRUE(RunUntil([] { return OpenPopupMenuOrigin().x < 0; }, 5000)) << "the context menu stayed open";
    EXPECT_EQ(ListenerLockOwner(), nullptr);
    if (GtkWidget* shown = OpenPopupMenuWidget()) gtk_menu_popdown(GTK_MENU(shown));
    Pump(20);
  }
  DestroyMenu(popup);
}
