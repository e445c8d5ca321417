#include "assistant/shell/chatwindow.h"

#include <fcntl.h>
#include <glib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/rcllog.h"
#include "assistant/engine/updates.h"
#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/connexus.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consolewindow.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/interpreter.h"
#include "assistant/shell/macactivate.h"
#include "assistant/shell/options.h"
#include "assistant/shell/speech.h"
#include "assistant/shell/speechpoll.h"
#include "core/base/replacing.h"
#include "core/base/threadstart.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "ui/panels/lister.h"
#include "ui/prefcolors.h"

namespace {

HWND gChatWindow = nullptr;

// Size types of WM_SIZE for the other windows being maximised or restored.
constexpr int SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4;

ChatWindowState* StateOf(HWND window) {
  return reinterpret_cast<ChatWindowState*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

// The rows of a line, broken to the list's width: a long answer reads
// down the window instead of running off its right edge.
void AddRows(HWND list, const char* text) {
  Lister* lister = ListerOf(list);
  if (!lister) {
    SendMessage(list, LB_ADDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    return;
  }
  std::vector<Str> rows;
  Lister::BreakToRows(lister, text, rows);
  // The caller scrolls the list to its end, which draws it.
  for (const Str& row : rows) Lister::AddString(lister, row.Text());
}

int ClientWidth(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r.right - r.left;
}

// A line that is not UTF-8 would draw as nothing at all: its bad bytes show
// as replacement characters instead.
void AddLine(HWND window, ChatWindowState* state, const char* text) {
  HWND list = GetDlgItem(window, kOutputList);
  if (!list) return;
  const char* line = text ? text : "";
  gchar* valid = g_utf8_validate(line, -1, nullptr) ? nullptr : g_utf8_make_valid(line, -1);
  state->lines.push_back(valid ? valid : line);
  g_free(valid);
  state->rowWidth = ClientWidth(list);
  AddRows(list, state->lines.back().c_str());
}

// A list of another width takes its lines again, broken to the new width.
void ReflowLines(HWND window, ChatWindowState* state) {
  HWND list = GetDlgItem(window, kOutputList);
  if (!list || ClientWidth(list) == state->rowWidth) return;
  state->rowWidth = ClientWidth(list);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& line : state->lines) AddRows(list, line.c_str());
  ScrollListToEnd(list);
}

void CarryOut(HWND window, ChatWindowState* state, const ChatStream::Entry& e) {
  switch (e.kind) {
    case kChatLine:
      AddLine(window, state, e.text);
      break;
    case kChatMinimize:
      ShowWindow(window, SW_MINIMIZE);
      break;
    case kChatRestore:
      ShowWindow(window, SW_RESTORE);
      break;
    case kChatQuit:
      PostQuitMessage(0);
      break;
    case kChatSetInput: {
      HWND input = GetDlgItem(window, kInputLine);
      SendMessage(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.text ? e.text : ""));
      state->inputReplaced = false;
      if (e.text && *e.text) OfferInputForReplacing(state, input);
      break;
    }
    case kChatFocusInput:
      SetFocus(GetDlgItem(window, kInputLine));
      break;
    case kChatPlacement:
      PlaceChatWindow(window, e.text);
      break;
    case kChatLevel:
      if (e.text && e.text[0] == '1')
        SetWindowLevelFloating(window);
      else
        SetWindowLevelNormal(window);
      break;
    default:
      break;
  }
}

void DrainRequests(HWND window, ChatWindowState* state) {
  ChatStream::Entry* chain = TheChatList()->TakeAll();
  while (chain) {
    ChatStream::Entry* e = chain;
    chain = e->next;
    CarryOut(window, state, *e);
    delete e;
  }
  if (HWND list = GetDlgItem(window, kOutputList)) ScrollListToEnd(list);
}

// With the session log on, the last sentence of a run that crashed joins the
// log and the cloud tasks start on a thread of their own, which owns its
// client (nothing turns the log on in this program).
void StartCloudTasks(RCLWorld* world) {
  if (!world->log || !world->log->enabled) return;
  world->log->CheckForCrashLog();
  auto* client = new Connexus();
  if (!StartThread("uploading the session logs", [client] { UploadLogsThread(client); })) delete client;
}

// The controls whose keys the chat filters; each keeps its own window
// procedure in a property (the list's user-data slot holds its record).
constexpr int kFilteredControls[] = {kInputLine, kOutputList, kSendButton};
constexpr char kOwnProcProp[] = "ParluneOwnProc";

void Subclass(HWND control, WNDPROC filter) {
  if (!control) return;
  const intptr_t own = SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<intptr_t>(filter));
  SetProp(control, kOwnProcProp, reinterpret_cast<HANDLE>(own));
}

void Unsubclass(HWND control) {
  if (!control) return;
  if (HANDLE own = RemoveProp(control, kOwnProcProp))
    SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<intptr_t>(own));
}

WNDPROC OwnProc(HWND control) { return reinterpret_cast<WNDPROC>(GetProp(control, kOwnProcProp)); }

// Escape asked for as a key and sent to the chat as its command 2, which
// the chat ignores; true when the message was Escape's.
bool TakeEscape(HWND control, UINT msg, WPARAM wParam, LRESULT* answer) {
  if (wParam != VK_ESCAPE) return false;
  if (msg == WM_GETDLGCODE) {
    *answer = DLGC_WANTALLKEYS;
    return true;
  }
  if (msg != WM_KEYDOWN) return false;
  SendMessage(GetParent(control), WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(control));
  *answer = 0;
  return true;
}

// What a key pressed in the input line does to a text offered for
// replacing: a key that types or erases replaces it, one that moves the
// cursor keeps it for editing; the others (Return, modifiers, function
// keys) leave the offer as it is.
enum class OfferKey { kReplaces, kKeeps, kNone };

OfferKey OfferKeyOf(int vk, bool chord) {
  const bool moves = (vk >= VK_PRIOR && vk <= VK_DOWN);
  if (moves) return OfferKey::kKeeps;
  // With Control or Command only a paste puts text in.
  if (chord) return vk == 'V' ? OfferKey::kReplaces : OfferKey::kNone;
  const bool types = vk == VK_SPACE || vk == VK_BACK || vk == VK_DELETE ||
                     (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') ||
                     (vk >= 0x60 && vk <= 0x6F) || (vk >= 0xBA && vk <= 0xC0) ||
                     (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
  return types ? OfferKey::kReplaces : OfferKey::kNone;
}

// The dialog code is asked with each key the line's own text handling is
// about to take: a text offered for replacing is emptied first, whatever
// became of the selection that showed it. The offer stands while the line
// shows it selected whole or, its selection taken by another program, the
// cursor at one of its ends; a cursor the user placed within it (a click)
// edits the text instead.
void TakeOfferedInput(HWND input, WPARAM vk) {
  ChatWindowState* state = StateOf(GetParent(input));
  if (!state || !state->inputReplaced) return;
  int32_t start = 0, end = 0;
  SendMessage(input, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  Str text;
  GetWindowRString(input, 0, text);
  const int32_t length = static_cast<int32_t>(g_utf8_strlen(text.Text() ? text.Text() : "", -1));
  const bool whole = start == 0 && end == length,
             atAnEnd = start == end && (start == 0 || start == length);
  if (!whole && !atAnEnd) {
    state->inputReplaced = false;
    return;
  }
  const bool chord =
      (GetAsyncKeyState(VK_CONTROL) & 0x8000) || (GetAsyncKeyState(VK_MENU) & 0x8000);
  const OfferKey key = OfferKeyOf(static_cast<int>(vk), chord);
  if (key == OfferKey::kNone) return;
  state->inputReplaced = false;
  if (key == OfferKey::kReplaces) SendMessage(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
}

// Tab and Shift+Tab move the keyboard to the next or the previous control,
// as in a dialog, instead of putting a tab into the input line; true when
// the message was a plain or shifted Tab's. The input line's text is
// GTK's, which would take the key itself: the dialog code claims it.
bool TakeTab(HWND control, UINT msg, WPARAM wParam, LRESULT* answer) {
  if (wParam != VK_TAB || (GetAsyncKeyState(VK_CONTROL) & 0x8000) || (GetAsyncKeyState(VK_MENU) & 0x8000))
    return false;
  if (msg == WM_GETDLGCODE) {
    *answer = DLGC_WANTTAB;
    return true;
  }
  if (msg != WM_KEYDOWN) return false;
  const bool back = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  if (HWND next = GetNextDlgTabItem(GetParent(control), control, back)) SetFocus(next);
  *answer = 0;
  return true;
}

void InitChatWindow(HWND window, ChatWindowState* state) {
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(state));
  AdjustDialogOnOpen(window, kChatTemplate);
  const ParluneOptions& o = TheParluneOptions;
  RECT r{};
  GetWindowRect(window, &r);
  if (o.x != 0 || o.y != 0) {
    MoveWindow(window, o.x, o.y, r.right - r.left, r.bottom - r.top, TRUE);
  } else {
    // The screen's top left holds the main program's control panel (its
    // Go!) and dialogs' buttons; the work area's far corner keeps clear
    // of them.
    RECT area{};
    GetWorkAreaAtPoint(POINT{r.left, r.top}, &area);
    const int width = r.right - r.left, height = r.bottom - r.top;
    MoveWindow(window, std::max(area.left, area.right - width), std::max(area.top, area.bottom - height), width,
               height, TRUE);
  }
  state->glue[0].Capture(window, kOutputList, kGlueBottom | kGlueRight);
  state->glue[1].Capture(window, kInputLine, kGlueBottom | kGlueRight | kGlueTop);
  state->glue[2].Capture(window, kSendButton, kGlueBottom | kGlueRight | kGlueTop | kGlueLeft);
  TheChatList()->Attach(window);
  TheSpeechList()->Attach(window);
  ShowWindow(window, SW_SHOW);
  StartCloudTasks(state->world);
  StartInterpreterThread(state->world);
  SetTimer(window, kTimerTick, 6000, nullptr);
  PostMessage(window, kMsgQueueStartup, 0, 0);
  SetTimer(window, kTimerEngage, 250, nullptr);
  // The input line has no caption to name it for a reader.
  SetAccessibleName(GetDlgItem(window, kInputLine), "Sentence");
  Subclass(GetDlgItem(window, kInputLine), ChatInputFilter);
  Subclass(GetDlgItem(window, kOutputList), ChatEscapeFilter);
  Subclass(GetDlgItem(window, kSendButton), ChatEscapeFilter);
  SetWindowLevelFloating(window);
  // Shown, the window itself took the keyboard, which the dialog then
  // leaves there: the first sentence is typed without a click.
  SetFocus(GetDlgItem(window, kInputLine));
  if (o.minimized) ShowWindow(window, SW_MINIMIZE);
  state->world->eventQueue->SendInput(nullptr, kHotMoveMe);
}

void TearDownChatWindow(HWND window, ChatWindowState* state) {
  for (int id : kFilteredControls) Unsubclass(GetDlgItem(window, id));
  KillTimer(window, kTimerTick);
  KillTimer(window, kTimerSpeech);
  KillTimer(window, kTimerEngage);
  state->world->eventQueue->SendInput(nullptr, kHotChatGone);
  // The lists stay for the process; only this window lets go of them.
  TheChatList()->Detach();
  TheSpeechList()->Detach();
  RECT r{};
  GetWindowRect(window, &r);
  TheParluneOptions.x = r.left;
  TheParluneOptions.y = r.top;
  SetWindowLongPtr(window, GWLP_USERDATA, 0);
  gChatWindow = nullptr;
  delete state;
}

void CloseRequest(HWND window, ChatWindowState* state) {
  QilFace* face = state->world->face;
  // An engine stuck for 2 s on a main program that does not answer is
  // freed, so the close can be heard.
  if (face && face->WaitingSeconds() >= 2.0) face->Interrupt();
  if (face && face->IsConnected()) {
    ShowWindow(window, SW_MINIMIZE);
    return;
  }
  // The running rules stop first, or the exit would wait behind them.
  state->world->interrupt.store(1);
  state->world->eventQueue->SendInput(nullptr, kHotCloseBox);
}

}  // namespace

void GetWindowRString(HWND window, int id, Str& out) {
  HWND w = id > 0 ? GetDlgItem(window, id) : window;
  out.Empty();
  if (!w) return;
  const int n = static_cast<int>(SendMessage(w, WM_GETTEXTLENGTH, 0, 0));
  std::vector<char> buffer(static_cast<size_t>(n > 0 ? n : 0) + 1, 0);
  GetWindowText(w, buffer.data(), static_cast<int>(buffer.size()));
  out = buffer.data();
}

void SubmitChatInput(ChatWindowState* state, HWND window) {
  // The keyboard stays in the input line: while a request runs (a
  // procedure that loops), the "halt" that stops it is typed there, and a
  // focused Send button would take its keys.
  Str text;
  GetWindowRString(window, kInputLine, text);
  // A lone "halt" stops the running rules at once; the text is queued as
  // well, and its rule clears the flag again.
  if (IsLoneHalt(text.Text())) {
    state->world->interrupt.store(1);
    // An engine waiting on the main program's reply is freed; an idle
    // link stays.
    QilFace* face = state->world->face;
    if (face && face->WaitingSeconds() > 0) face->Interrupt();
  }
  state->world->eventQueue->SendInput(text.Text(), kHotTyped);
  // The engine empties the line when it takes the sentence, which a running
  // request holds up: selected meanwhile, the sentence gives way to the
  // next keys, so that a "halt" typed next is "halt" and not its end.
  OfferInputForReplacing(state, GetDlgItem(window, kInputLine));
}

void OfferInputForReplacing(ChatWindowState* state, HWND input) {
  SendMessage(input, EM_SETSEL, 0, -1);
  state->inputReplaced = true;
}

void NoteChatPlacement(ChatWindowState* state, HWND window, int sizeType) {
  if (!state->world->face || !state->world->face->IsConnected()) return;
  if (sizeType == SIZE_MAXSHOW || sizeType == SIZE_MAXHIDE) return;
  if (sizeType == -1) sizeType = IsIconic(window) ? 1 : IsZoomed(window) ? 2 : 0;
  RECT r{};
  GetWindowRect(window, &r);
  char text[80];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", static_cast<int>(r.left), static_cast<int>(r.top),
                static_cast<int>(r.right), static_cast<int>(r.bottom), sizeType);
  state->world->eventQueue->SendInput(text, kHotPlacement);
}

void PlaceChatWindow(HWND window, const char* text) {
  int v[5];
  char extra;
  if (!text || std::sscanf(text, "%d,%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &v[4], &extra) != 5) return;
  switch (v[4]) {
    case 2:
      ShowWindow(window, SW_MAXIMIZE);
      break;
    case 1:
      ShowWindow(window, SW_MINIMIZE);
      break;
    case 0:
      if (IsIconic(window) || IsZoomed(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
      // A main program that never learnt the place only brings it back.
      if (v[2] > v[0] && v[3] > v[1]) MoveWindow(window, v[0], v[1], v[2] - v[0], v[3] - v[1], TRUE);
      break;
    default:
      break;
  }
}

bool WriteLinesToFile(const std::vector<std::string>& lines, const char* path) {
  // Not written through a link; a new file is private. The old file stays
  // whole until the new one is.
  struct stat st;
  if (!path || (lstat(path, &st) == 0 && S_ISLNK(st.st_mode))) return false;
  FILE* f = OpenReplacing(path, 0600);
  if (!f) return false;
  for (const std::string& line : lines) std::fprintf(f, "%s\n", line.c_str());
  return CloseReplacing(f);
}

bool WriteListToFile(HWND list, const char* path) {
  const int count = list ? static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0)) : 0;
  std::vector<std::string> lines;
  std::vector<char> line(1, 0);
  for (int i = 0; i < count; ++i) {
    const int len = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, i, 0));
    if (len < 0) continue;
    if (static_cast<size_t>(len) + 1 > line.size()) line.resize(static_cast<size_t>(len) + 1);
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    lines.emplace_back(line.data());
  }
  return WriteLinesToFile(lines, path);
}

LRESULT ChatInputFilter(HWND input, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WNDPROC own = OwnProc(input);
  const bool control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool upDown = wParam == VK_UP || wParam == VK_DOWN;
  if (msg == WM_GETDLGCODE && upDown && control) return DLGC_WANTARROWS;
  if (msg == WM_GETDLGCODE && wParam != VK_RETURN && wParam != VK_TAB && wParam != VK_ESCAPE)
    TakeOfferedInput(input, wParam);
  LRESULT answer = 0;
  if ((msg == WM_GETDLGCODE || msg == WM_KEYDOWN) && TakeTab(input, msg, wParam, &answer)) return answer;
  if (msg == WM_KEYDOWN && TakeEscape(input, msg, wParam, &answer)) return answer;
  if (msg == WM_KEYDOWN && upDown && control) {
    if (ChatWindowState* state = StateOf(GetParent(input)))
      state->world->eventQueue->SendSnoop(kHotSpecialKey, nullptr, static_cast<int>(wParam), nullptr, false);
    return 0;
  }
  return CallWindowProc(own, input, msg, wParam, lParam);
}

LRESULT ChatEscapeFilter(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  if (TakeEscape(control, msg, wParam, &answer) || TakeTab(control, msg, wParam, &answer)) return answer;
  return CallWindowProc(OwnProc(control), control, msg, wParam, lParam);
}

INT_PTR RCLChat_DlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitChatWindow(window, reinterpret_cast<ChatWindowState*>(lParam));
    return 0;
  }
  ChatWindowState* state = StateOf(window);
  if (!state) return 0;
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(window, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_DESTROY:
      TearDownChatWindow(window, state);
      return 0;
    case WM_CLOSE:
      CloseRequest(window, state);
      return 0;
    case WM_ENDSESSION:
      // The session ends (SIGTERM): the loop stops and start-up's caller
      // stops the engine.
      if (wParam) PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      for (const GlueWin& g : state->glue) g.Track(window);
      ReflowLines(window, state);
      NoteChatPlacement(state, window, static_cast<int>(wParam));
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return 0;
    case WM_MOVE:
      NoteChatPlacement(state, window, -1);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kSendButton) SubmitChatInput(state, window);
      return LOWORD(wParam) == IDCANCEL ? 1 : 0;
    case WM_TIMER:
      if (wParam == kTimerTick) state->world->eventQueue->Tick();
      if (wParam == kTimerSpeech) SpeechTimerTick(window);
      if (wParam == kTimerEngage) MACActivate(window);
      return 0;
    case kMsgDrainList: {
      auto* list = reinterpret_cast<ChatStream*>(lParam);
      if (list == TheChatList()) DrainRequests(window, state);
      else if (list == TheSpeechList()) SpeechListWoke(window);
      return 0;
    }
    case kMsgStopSpeech:
      CancelSpeech();
      return 0;
    case kMsgWriteList: {
      // The chat's own lines are written as they were said, not as rows.
      const char* path = reinterpret_cast<const char*>(lParam);
      if (!wParam) return WriteLinesToFile(state->lines, path) ? 1 : 0;
      HWND console = TheConsoleWindow();
      return WriteListToFile(console ? GetDlgItem(console, kOutputList) : nullptr, path) ? 1 : 0;
    }
    case kMsgOpenConsole:
      OpenConsoleWindow();
      return 0;
    case kMsgQueueStartup:
      state->world->eventQueue->SendInput("startup", kHotStartup);
      return 0;
  }
  return 0;
}

HWND OpenChatWindow(RCLWorld* world) {
  auto* state = new ChatWindowState(world);
  gChatWindow = CreateDialogParam(nullptr, kChatTemplate, nullptr, RCLChat_DlgProc, reinterpret_cast<LPARAM>(state));
  if (!gChatWindow) delete state;
  return gChatWindow;
}

HWND TheChatWindow() { return gChatWindow; }
