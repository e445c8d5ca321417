// LaunchParlune and LaunchPythonTool.
#include "script/listenerlaunch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/folders.h"
#include "core/base/randombytes.h"
#include "core/base/str.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/listenersnoop.h"
#include "script/scripthooks.h"
#include "ui/analytics.h"
#include "ui/dlgowner.h"

namespace {

std::string PythonInterpreter() {
  const char* env = std::getenv("QUILLMERE_PYTHON_PATH");
  if (env && *env) return env;
  Str pref;
  if (TheWFPrefs) TheWFPrefs->GetString(&pref, kPrefPythonExec);
  return pref.Text();
}

}  // namespace

int OpenListenerInRange(int low, int high, const std::string& pin) {
  const int span = high > low ? high - low : 1;
  // The start place keeps two instances apart, it is no secret: without
  // random bytes the range is tried from its start.
  uint32_t r = 0;
  FillRandomBytes(&r, sizeof r);
  const int start = static_cast<int>(r % static_cast<uint32_t>(span));
  // A port of the range that another instance holds is no failure: the
  // next one is tried without a word.
  for (int k = 0; k < span; ++k) {
    const int port = low + (start + k) % span;
    if (port > 0 && port <= 65535 && OpenListenerSocket(port, pin.c_str(), nullptr)) return port;
  }
  int error = 0;
  if (OpenListenerSocket(0, pin.c_str(), &error)) return ListenerPort();
  std::printf("No port for the command listener could be opened (ports %d to %d, then one the system picks): %s.\n",
              low, high > low ? high - 1 : low, std::strerror(error));
  std::fflush(stdout);
  return 0;
}

bool EnsureListener(std::string* why) {
  if (ListenerPort() != 0) return true;
  std::string pin, problem;
  if (!DrawListenerPin(&pin, &problem)) {
    // No PIN rather than one a guess could find.
    if (why) *why = "no PIN for its connection could be drawn: " + problem + ".";
    return false;
  }
  if (OpenListenerInRange(PrefInt(kPrefMinListenerPort), PrefInt(kPrefMaxListenerPort), pin) != 0) return true;
  if (why) {
    Str text;
    text.Printf("no port for its connection could be opened (ports %d to %d were tried, then one the system picks).",
                PrefInt(kPrefMinListenerPort), PrefInt(kPrefMaxListenerPort));
    *why = text.Text();
  }
  return false;
}

std::string ParluneExecutable() {
  return std::string(AppFolder ? AppFolder : ".") + "/Parlune.app/Contents/MacOS/parlune";
}

namespace {

// The assistant and a Python tool are started because the user asked for
// them (the Window menu, the support bar, the start-up preference, the
// Scripts menu): when one cannot be, the user is told why.
void SayNotStarted(const char* what, const char* why) {
  Str text;
  text.Printf("Quillmere could not start %s: %s", what, why);
  MessageBox(GetDialogOwner(), text.Text(), "Quillmere", MB_OK | MB_ICONWARNING);
}

}  // namespace

namespace {

// The chat window's frame: its template (401 x 198 dialog units at the
// assistant's 8 x 15 base units) and the window manager's title bar.
constexpr SIZE kChatFrame{802 + 2, 372 + 24};
// The main window's menu, title, tool and room bars above its views.
constexpr int kMainBarsHeight = 64;

}  // namespace

POINT ParluneStartCorner(const RECT& mainFrame, const RECT& workArea, SIZE chat) {
  const LONG top = std::max(workArea.top, mainFrame.top);
  const LONG left = std::max(workArea.left, mainFrame.left);
  if (workArea.right - mainFrame.right >= chat.cx) return POINT{mainFrame.right, top};
  if (workArea.bottom - mainFrame.bottom >= chat.cy) return POINT{left, mainFrame.bottom};
  if (mainFrame.left - workArea.left >= chat.cx) return POINT{mainFrame.left - chat.cx, top};
  const LONG y = std::min(std::max(workArea.top, mainFrame.top + kMainBarsHeight), workArea.bottom - chat.cy);
  return POINT{std::max(workArea.left, workArea.right - chat.cx), std::max(workArea.top, y)};
}

void LaunchParlune(QilI* scene, int option) {
  ParlunePlacement& placement = TheParlunePlacement();
  if (placement.state >= 0) {
    TheParluneReturnPlacement() = placement;
    if (option == -1) TheParluneReturnPlacement().state = 0;
  }
  std::string notListening;
  if (!EnsureListener(&notListening)) {
    SayNotStarted("Parlune", notListening.c_str());
    return;
  }
  std::vector<std::string> argv = {ParluneExecutable(), "-port", std::to_string(ListenerPort())};
  if (option > 0) argv.push_back("-min");
  if (scene && scene->mainWindow) {
    // Not the main window's own corner: that puts the chat over the
    // control panel's Go! and the dialogs' buttons.
    RECT frame{}, work{};
    GetWindowRect(scene->mainWindow, &frame);
    GetWorkAreaAtPoint(POINT{frame.left, frame.top}, &work);
    const POINT at = ParluneStartCorner(frame, work, kChatFrame);
    argv.insert(argv.end(), {"-at", std::to_string(at.x), std::to_string(at.y)});
  }
  int error = 0;
  if (!SpawnDetached(argv, &error, nullptr, false, {HandedPinEntry(ListenerPin())})) {
    Str why;
    why.Printf("%s could not be run (%s).", argv[0].c_str(), std::strerror(error));
    SayNotStarted("Parlune", why.Text());
  }
}

void LaunchPythonTool(QilI*, const char* path) {
  if (!path) return;
  std::string notListening;
  if (!EnsureListener(&notListening)) {
    SayNotStarted(path, notListening.c_str());
    return;
  }
  Analytics::Event(&TheAnalytics, "PythonTool", "File", path);
  SpawnDetached({PythonInterpreter(), path, "-port", std::to_string(ListenerPort())}, nullptr, nullptr, false,
                {HandedPinEntry(ListenerPin())});
}
