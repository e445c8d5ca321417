#include "assistant/procs/appcontrol.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "assistant/engine/rcllog.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/procargs.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/connexus.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/speech.h"
#include "core/base/folders.h"
#include "core/base/listenerpin.h"
#include "platform/spawn.h"

namespace {

// A dead link is dropped; a live one gives back the main program's lock
// and stays open.
void LetGoOfMain(RCLWorld* world) {
  QilFace* face = world->face;
  if (!face || !face->link) return;
  if (!face->link->connected.load())
    face->CloseLink();
  else if (face->lockState != Unlocked)
    face->Unlock();
}

// The common end of exit, quit and abort: the main program let go, the
// crash note cleared, speech stopped, the window closed, running loops
// stopped and the engine thread told to leave after this request.
void EndAssistant(RCLWorld* world, bool save) {
  LetGoOfMain(world);
  if (save)
    world->SaveLogic();
  else
    world->DropUnsavedRules();
  // An assistant started again at once finds the folder free.
  world->LetGoOfUserFolder();
  world->log->SaveForCrashLog(RAtomList());
  if (world->speechOn) StopSpeaking();
  world->speechOn = 0;
  ReqStopChat();
  world->interrupt.store(1);
  world->running.store(0);
}

void RunShutdownEvent(RCLWorld* world) {
  RCLAtom* word = world->NewWord("shutdown");
  word->AddRef();
  world->RunSimpleEvent(word);
  Release(word);
}

int32_t RoundedNumber(const RCLXTree* arg) {
  int32_t n = 0;
  return CheckedInt(ArgNumber(arg), &n) ? n : 0;
}

// A rules file read at the start never ends the assistant: the statements
// after the line, and the session the user then starts, would go with it.
RCLXTree* RefusedInRulesFile(const RCLWorld* world) {
  if (!world->readingHandEdit && (!world->rulesFileEvent || world->currentEvent != world->rulesFileEvent))
    return nullptr;
  return new RCLXTree("a rules file cannot end Parlune");
}

const RCLXTree* Arg1(const RCLXTree* call) { return call->Count() > 1 ? call->Child(1) : nullptr; }

}  // namespace

RCLXTree* LLhide(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  ReqMinimizeChatWindow();
  return nullptr;
}

RCLXTree* LLrestore(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  ReqRestoreChatWindow();
  return nullptr;
}

RCLXTree* LLchkpnt(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  world->SaveLogic();
  return nullptr;
}

RCLXTree* LLhalt(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  world->interrupt.store(0);
  return nullptr;
}

RCLXTree* LLexit(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (RCLXTree* refused = RefusedInRulesFile(world)) return refused;
  CloseBoxExit(world);
  return nullptr;
}

void CloseBoxExit(RCLWorld* world) {
  RunShutdownEvent(world);
  EndAssistant(world, true);
}

RCLXTree* LLquit(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (RCLXTree* refused = RefusedInRulesFile(world)) return refused;
  RunShutdownEvent(world);
  QilFace* face = world->face;
  if (face && face->IsOpen()) {
    if (face->lockState != Unlocked) face->Unlock();
    face->SendIdent("QUIT");
    face->Sync();
  }
  EndAssistant(world, true);
  return nullptr;
}

void MainProgramEnded(RCLWorld* world) {
  if (world->face) world->face->EndLink();
  if (!world->startedByMain || !world->running.load()) return;
  RunShutdownEvent(world);
  EndAssistant(world, true);
}

RCLXTree* LLabort(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (RCLXTree* refused = RefusedInRulesFile(world)) return refused;
  EndAssistant(world, false);
  return nullptr;
}

RCLXTree* LLspeechen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* arg = Arg1(call);
  if (arg && arg->Atom() == Stock(kStockYes)) {
    world->speechOn = 1;
    return nullptr;
  }
  if (world->speechOn) StopSpeaking();
  world->speechOn = 0;
  return nullptr;
}

RCLXTree* LLdebug(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->traceLevel = RoundedNumber(Arg1(call));
  return nullptr;
}

RCLXTree* LLregress(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  world->dumpParses = RoundedNumber(Arg1(call));
  return nullptr;
}

std::string QuillmereExecutable() {
  return std::string(AppFolder ? AppFolder : ".") + "/Quillmere.app/Contents/MacOS/quillmere";
}

namespace {

// The main program this assistant started last (one assistant a process).
std::shared_ptr<SpawnedProgram>& LaunchedProgram() {
  static auto* program = new std::shared_ptr<SpawnedProgram>;
  return *program;
}

// A first start asks its questions (the licence, the language) before its
// listener opens, for as long as the user takes: the program is waited
// for while it runs, until it links or a halt. The chat window sinks to
// the ordinary windows' level meanwhile, so it covers none of them.
void WaitForLaunched(RCLWorld* world, const SpawnedProgram& program) {
  constexpr int kRetryMs = 250;
  ReqChatFloats(false);
  while (program.running.load() && !world->interrupt.load()) {
    // Knocked first: a port still closed is no failed connection to report.
    if (ListenerAtPort(TheParluneOptions.port) && world->face->OpenOnce()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
  ReqChatFloats(true);
}

}  // namespace

RCLXTree* LLlaunch(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  QilFace* face = world->face;
  if (face->link) {
    // The program quits from its application menu (File has no Exit).
    if (face->link->connected.load())
      return new RCLXTree("quillmere is open: Quit Quillmere in its Quillmere menu closes it, if desired.");
    face->CloseLink();
  }
  world->launchedMain = 1;
  std::shared_ptr<SpawnedProgram>& launched = LaunchedProgram();
  // Never a second main program on the port and PIN: one this assistant
  // started and that still runs is waited for again, one that already
  // listens there is linked.
  const bool starting = launched && launched->running.load();
  if (!starting && TheParluneOptions.port != 0 && ListenerAtPort(TheParluneOptions.port)) {
    face->Open();
    return nullptr;
  }
  if (!starting) {
    std::string why;
    if (TheParluneOptions.port == 0 &&
        !DrawPortAndPin(static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count()), &why))
      return new RCLXTree(("couldn't start quillmere: " + why).c_str());
    // The main program opens its listener for the PIN its environment
    // hands over ("-l" as "-port"), kept off its command line.
    if (!SpawnDetached({QuillmereExecutable(), "-l", std::to_string(TheParluneOptions.port)}, nullptr, &launched,
                       false, {HandedPinEntry(TheParluneOptions.pin.Text())}))
      return new RCLXTree("couldn't start quillmere");
    // The main program needs a moment before its listener answers.
    std::this_thread::sleep_for(std::chrono::duration<double>(world->eventQueue->delayScale.load()));
  }
  WaitForLaunched(world, *launched);
  return nullptr;
}

RCLXTree* LLlaunched(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) { return YesNoValue(world->launchedMain != 0); }

RCLXTree* LLrun(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return world->RunFile(ArgText(Arg1(call)));
}

namespace {

const char* const kCloudShown[] = {
    "You can enable Parlune's cloud features, which will upload any ambiguous,\n",
    "crashing, or incomprehensible statements, new rules, and usage information for factory\n",
    "analysis. The cloud features will then download and install new compatible\n",
    "ground rules as they become available. See the parlune manual for\n",
    "more information. To enable the cloud features, say \"use the cloud\". ",
};
const char* const kCloudSaid =
    "You can enable Parlune's cloud features, which will upload any ambiguous, crashing, or incomprehensible "
    "statements, new rules, and usage information for factory analysis. The cloud features will then download "
    "and install new compatible ground rules as they become available. See the parlune manual for more "
    "information.  To enable the cloud features, say quote use the cloud unquote. ";

// The cloud's tasks run only with the session log on and a server named,
// and nothing in this program turns the log on (RCLLog): checking the
// cloud or asking for it then says so rather than "ok.".
constexpr const char* kCloudNotUsed = "I don't use the cloud: I upload nothing and download no new rules.";

bool CloudUsed(RCLWorld* world) { return world->log && world->log->enabled && *ParluneServer(); }

// Asked once, and only where there is a server to upload to.
void InviteToCloud(RCLWorld* world) {
  if (world->log->UseCloudPref() != -1 || !*ParluneServer()) return;
  for (const char* line : kCloudShown) world->showList.Add(line, 0);
  if (world->speechOn) world->sayList.Add(kCloudSaid, 0);
  world->log->SetUseCloudPref(0);
}

}  // namespace

RCLXTree* LLcloud(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (rule && rule->head == Stock(kStockNtCondition)) return YesNoValue(false);
  const std::string keyword = rule && rule->body.Count() && rule->body[0] ? rule->body[0]->Text() : "";
  if (keyword == "check") {
    if (CloudUsed(world)) InviteToCloud(world);
    else world->ShowAndSay(kCloudNotUsed);
  } else if (keyword == "use") {
    world->log->SetUseCloudPref(1);  // the choice is kept as its preference
    if (!CloudUsed(world)) world->ShowAndSay(kCloudNotUsed);
  } else if (keyword == "reset")
    world->log->SetUseCloudPref(-1);
  else if (keyword == "forget")
    world->log->Forget();
  else
    world->log->SetUseCloudPref(0);
  return nullptr;
}
