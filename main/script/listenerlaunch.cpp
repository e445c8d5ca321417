// LaunchParlune and LaunchPythonTool.
#include "script/listenerlaunch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/folders.h"
#include "core/base/str.h"
#include "platform/dialog.h"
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

bool EnsureListener() {
  if (ListenerPort() != 0) return true;
  return OpenListenerInRange(PrefInt(kPrefMinListenerPort), PrefInt(kPrefMaxListenerPort), DrawListenerPin()) != 0;
}

std::string ParluneExecutable() {
  return std::string(AppFolder ? AppFolder : ".") + "/Parlune.app/Contents/MacOS/parlune";
}

namespace {

// The assistant is started because the user asked for it (the Window
// menu, the support bar, the start-up preference): when it cannot be,
// the user is told why.
void SayParluneNotStarted(const Str& why) {
  Str text;
  text.Printf("Quillmere could not start Parlune: %s", why.Text());
  MessageBox(GetDialogOwner(), text.Text(), "Quillmere", MB_OK | MB_ICONWARNING);
}

}  // namespace

void LaunchParlune(QilI* scene, int option) {
  ParlunePlacement& placement = TheParlunePlacement();
  if (placement.state >= 0) {
    TheParluneReturnPlacement() = placement;
    if (option == -1) TheParluneReturnPlacement().state = 0;
  }
  if (!EnsureListener()) {
    Str why;
    why.Printf("no port for its connection could be opened (ports %d to %d were tried, then one the system picks).",
               PrefInt(kPrefMinListenerPort), PrefInt(kPrefMaxListenerPort));
    SayParluneNotStarted(why);
    return;
  }
  std::vector<std::string> argv = {ParluneExecutable(), "-port", std::to_string(ListenerPort()), "-pin", ListenerPin()};
  if (option > 0) argv.push_back("-min");
  if (scene && scene->mainWindow) {
    RECT r{};
    GetWindowRect(scene->mainWindow, &r);
    argv.insert(argv.end(), {"-at", std::to_string(r.left), std::to_string(r.top)});
  }
  int error = 0;
  if (!SpawnDetached(argv, &error)) {
    Str why;
    why.Printf("%s could not be run (%s).", argv[0].c_str(), std::strerror(error));
    SayParluneNotStarted(why);
  }
}

void LaunchPythonTool(QilI*, const char* path) {
  if (!path || !EnsureListener()) return;
  Analytics::Event(&TheAnalytics, "PythonTool", "File", path);
  SpawnDetached({PythonInterpreter(), path, "-port", std::to_string(ListenerPort()), "-pin", ListenerPin()});
}
