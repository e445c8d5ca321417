#include "assistant/shell/parlunemain.h"

#include "assistant/shell/foldersearch_platform.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/countedsema.h"
#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/chatwindow.h"
#include "assistant/shell/consolewindow.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/speech.h"
#include "assistant/shell/speechpoll.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/listenerpin.h"
#include "core/base/version.h"
#include "core/random.h"
#include "panels/crashreport.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/peeruid.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "ui/panels/butt.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"
#include "ui/prefcolors.h"

void (*ParluneWorldHook)(RCLWorld* world) = nullptr;


namespace {
#include "parlune_rc.inc"

void WakeOwner(HWND owner, ChatStream* list) { PostMessage(owner, kMsgDrainList, 0, reinterpret_cast<LPARAM>(list)); }

intptr_t SendToChat(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND chat = TheChatWindow();
  return chat ? SendMessage(chat, msg, wParam, lParam) : 0;
}

void StartPlatform() {
  static bool started = [] {
    AdoptUserLocale();
    AddResourceTableFirst(kParluneResources, sizeof kParluneResources / sizeof kParluneResources[0]);
    InitApplication(0);
    AppInstance = nullptr;
    InitFolders(nullptr);
    Str icon;
    icon.MakePath(nullptr, AppBundlePath, "/Contents/Resources/Parlune.icns", nullptr);
    AppIconPath = strdup(icon.Text());
    InitCrashReporter(AppBundlePath, UserFolder, kVersionFull);
    SetDialogBaseUnits(8, 15);
    RegisterButt();
    RegisterREdit();
    RegisterLister();
    WFPStore::Create();
    SetChatWakeHook(WakeOwner);
    SetChatSendHook(SendToChat);
    SetPortDrawer(SetPortAndPin);
    // The file procedures list folders through the platform layer.
    InstallPlatformFolderSearch();
    InstallSpeechOutput();
    return true;
  }();
  (void)started;
}

// The engine thread is done; the main thread keeps serving the send queue
// meanwhile, for the engine may be waiting on a send to a window.
void WaitForEngine(RCLWorld* world) {
  while (!world->threadDone->Wait(20)) ServeSendQueue();
}

uint64_t ClockTicks() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

int DrawPortInRange(int seed, uint64_t clock, int minPort, int maxPort) {
  const uint32_t mixed = (static_cast<uint32_t>(seed) >> 16) ^ static_cast<uint32_t>(clock) ^
                         static_cast<uint32_t>(clock >> 32);
  RRand48 generator{};
  generator.Seed(static_cast<int32_t>(mixed));
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) v = ShuffledRandom(&generator);
  return static_cast<int>(minPort + static_cast<int64_t>(maxPort - minPort) * v / 2147483648LL);
}

bool SetPortAndPin(int seed, std::string* why) {
  std::string pin;
  if (!DrawListenerPin(&pin, why)) return false;
  TheParluneOptions.port =
      DrawPortInRange(seed, ClockTicks(), PrefInt(kPrefMinListenerPort), PrefInt(kPrefMaxListenerPort));
  TheParluneOptions.pin = pin.c_str();
  return true;
}

int ParluneMain(int argc, char** argv) {
  StartPlatform();
  TheParluneOptions = ParluneOptions{};
  ParseParluneOptions(argc, argv, &TheParluneOptions);
  // Without a display the chat window, whose start starts the engine, is
  // never shown, and nothing would end the run.
  if (!HaveDisplay()) {
    std::fprintf(stderr, "Parlune: no display to show the chat window on.\n");
    CloseCrashReporter();
    return 1;
  }

  auto* world = new RCLWorld();
  // The main program is watched from the first moment, before the ground
  // rules are read, so that its end meanwhile is not missed. The program
  // watched is the one listening on the port: linked by hand (`parlune
  // -port P -pin pw &` from a shell or a script) the parent is whatever
  // started it, which may end while the program runs on, and a program
  // started together with the assistant listens only later: its link
  // watches it then (QilFace). The parent only when the kernel's socket
  // table cannot be read (Window > Parlune makes it the program anyway).
  if (TheParluneOptions.port != 0) {
    int untold = 0;
    const long listening = ListeningProcess(TheParluneOptions.port, &untold);
    if (listening > 0 || untold) world->face->WatchMainProcess(static_cast<int>(listening > 0 ? listening : getppid()));
  }
  world->speechOn = PrefInt(kPrefPluSpeak) ? 1 : 0;
  if (!world->speechOn) StopSpeaking();
  world->StartupLogic();
  if (ParluneWorldHook) ParluneWorldHook(world);
  if (!TheParluneOptions.runFile.IsEmpty()) world->eventQueue->SendInput(TheParluneOptions.runFile.Text(), kHotRunFile);
  world->startedByMain = TheParluneOptions.port != 0;
  const bool linkFailed = world->startedByMain && !world->face->Open();
  if (TheParluneOptions.console != 0) OpenConsoleWindow();

  if (!OpenChatWindow(world)) {
    delete world;
    CloseCrashReporter();
    return 1;
  }
  // Said once the window holds its list: a line sent before is dropped.
  if (linkFailed) ShowMessage(LinkFailureText(world->face->LastFailure(), TheParluneOptions.port).c_str());
  RunApplication();
  // A loop stopped otherwise than by the engine's quit request (the
  // session's end) finds the engine running: it is told to stop, and woken.
  const bool sessionEnded = world->running;
  if (sessionEnded) {
    world->running = 0;
    world->eventQueue->SendInput(nullptr, kHotChatGone);
  }
  WaitForEngine(world);
  // The session's end keeps what was taught as an exit does, now that the
  // engine is done with the world.
  if (sessionEnded) world->SaveLogic();
  // The windows go before the world they point at.
  if (HWND console = TheConsoleWindow()) DestroyWindow(console);
  if (HWND chat = TheChatWindow()) DestroyWindow(chat);
  delete world;
  CloseCrashReporter();
  return 0;
}
