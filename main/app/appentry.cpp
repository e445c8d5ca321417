// Start-up and shutdown of the program, in the order every later subsystem
// relies on.
#include "app/appentry.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/batcher.h"
#include "app/fonehome.h"
#include "app/importsettings.h"
#include "app/planaroutline.h"
#include "planar/planarmasks.h"
#include "app/recovery.h"
#include "app/sceneinfo.h"
#include "app/tables.h"
#include "camview/camview.h"
#include "core/base/alloc.h"
#include "core/dialogs/branchdlg.h"
#include "core/cmdline.h"
#include "core/cpufeatures.h"
#include "core/dlgstr.h"
#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "core/dialogs/tabber.h"
#include "scene/undohistory.h"
#include "core/base/version.h"
#include "geoh/jeocoverage.h"
#include "graph/editor/gredit.h"
#include "image/imagelib.h"
#include "lens/calimapcache.h"
#include "mesh/meshcustom.h"
#include "ml/neuralmatch.h"
#include "ml/nnblipsrun.h"
#include "ml/nnmodels.h"
#include "ml/nerovahost.h"
#include "panels/crashreport.h"
#include "panels/splashpopup.h"
#include "ui/prefcolors.h"
#include "panels/quadview.h"
#include "panels/swatch.h"
#include "prefs/prefids.h"
#include "tracker/hierview.h"
#include "tracker/panels/vidudawnd.h"
#include "panels/phaseview.h"
#include "panels/spinner.h"
#include "persp/perspect.h"
#include "planar/zsampler.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "image/colormapmgr.h"
#include "prep/window/prepui.h"
#include "prep/window/zazedit.h"
#include "prep/resampletab.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenekeep.h"
#include "ui/panels/grouptext.h"
#include "ui/keymgr.h"
#include "ui/panels/viewport.h"
#include "scene/viewstate.h"
#include "script/scenesource.h"
#include "script/text/shownname.h"
#include "app/scripttools.h"
#include "script/scripthooks.h"
#include "script/tamsel.h"
#include "script/tmscatalog.h"
#include "script/veriscript.h"
#include "panels/errorview.h"
#include "panels/solview.h"
#include "tools/axisctl.h"
#include "tracker/panels/trkpanel.h"
#include "tracker/blipfilt.h"
#include "prep/config/configtab.h"
#include "tracker/upsample.h"
#include "tracker/trackframe.h"
#include "tracker/tracktrackers.h"
#include "ui/analytics.h"
#include "ui/appcursor.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/carrier.h"
#include "ui/panels/chekr.h"
#include "ui/filedlg.h"
#include "ui/panels/gallery.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"
#include "ui/panels/guiarea.h"
#include "ui/panels/ctplang.h"
#include "ui/panels/langdlg.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/panels/tbar.h"
#include "ui/panels/vumgrdlg.h"
#include "ui/panels/toptabber.h"
#include "ui/panels/winproc.h"

bool AltRemapEnabled = false;

void (*ProgramMenuHook)(HMENU menu) = nullptr;

namespace {
constexpr int kMainMenu = 101, kMainIcon = 104;
constexpr int kCheckScriptsDialog = 238;

// Start-up objects retry their allocation until it succeeds.
template <typename T>
T* NewRetrying() {
  void* p;
  while (!(p = std::malloc(sizeof(T)))) OutOfMemory();
  return static_cast<T*>(p);
}

void RegisterMainWindowClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = AppInstance;
  wc.hIcon = LoadIcon(AppInstance, kMainIcon);
  wc.hCursor = FindAppCursor(32512);
  if (!wc.hCursor) wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(1));
  wc.lpszClassName = "Quillmere";
  RegisterClass(&wc);
}

void CreateThreadPool() {
  int requested = PoolThreadsForPreference(TheWFPrefs->GetInt(kPrefThreads), NumProcessors);
  if (requested < 0) return;  // 0 and unknown values disable the pool
  ThePool = new (NewRetrying<ParallelPool>()) ParallelPool;
  ParallelPool::Init(ThePool, requested);
}

void OpenStartFile(QilI* scene, const Str& startFile, const Str& ext) {
  if (startFile.IsEmpty()) return;
  switch (KindOfStartFile(ext)) {
    case StartFileKind::kScene:
      OpenSceneFile(scene, startFile.Text(), 0);
      return;
    case StartFileKind::kScript:
      StartScriptFile = strdup(startFile.Text());
      return;
    case StartFileKind::kImport:
      StartImportFile = strdup(startFile.Text());
      return;
    case StartFileKind::kOther: {
      // Else the user finds an empty untitled scene and no word why.
      Str msg;
      StartFileNotOpened(startFile.Text(), ShownName(startFile.Text()).c_str(), &msg);
      ErrorLog::Log(TheErrorLog, msg.Text());
      MessageBox(MainWindow, msg.Text(), "Quillmere", MB_TASKMODAL | MB_ICONEXCLAMATION);
      return;
    }
  }
}

void SleepOneMillisecond() {
  timespec ms{0, 1000000};
  nanosleep(&ms, nullptr);
}

// The last step of the run: the globals that point at the words go first.
void FreeCommandLine(Tab<char*>* tokens, CommandLineOptions* opts) {
  ScriptArgs.Clear();
  RunMenuScript = nullptr;
  for (char* word : *tokens)
    if (StartScriptFile == word) StartScriptFile = nullptr;  // -start's word, not a start file's copy
  if (StartScriptFile == opts->startScript.data()) StartScriptFile = nullptr;
  FreeWords(tokens);
  FreeWords(&ScriptFolders);
  FreeWords(&opts->pins);
  opts->ports.Clear();
}

void DestroyStoreAndScene() {
  WFPrefs* prefs = TheWFPrefs;
  WFPStore* store = TheWFPStore;
  QilI* scene = TheSceneInterface;
  TheWFPrefs = nullptr;
  TheWFPStore = nullptr;
  TheSceneInterface = nullptr;
  MainWindow = nullptr;
  delete prefs;
  delete store;
  SleepOneMillisecond();
  scene->~QilI();
  std::free(scene);
}

// Said once, where it is seen: a message box with a display, standard
// error without one.
void ReportFolderProblem() {
  if (*FolderProblem())
    MessageBox(MainWindow, FolderProblem(), "Quillmere", MB_TASKMODAL | MB_ICONEXCLAMATION);
}

// The "-b" process: the batch window is its only window. A file named
// beside "-b" is refused aloud (the batch process takes its jobs from the
// batch input queue), and the exit status says so.
int RunBatch(QilI* scene, const Str& batchFile) {
  if (!batchFile.IsEmpty()) {
    std::fprintf(stderr,
                 "Quillmere: \"%s\" was not run: the batch process takes its jobs from the batch input queue "
                 "(File > Batch Processing).\n",
                 batchFile.Text());
    return 2;
  }
  BatchStartup(scene);
  return 0;
}

void SaveSourcesAtExit(QilI* scene) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt((scene->viewFlags >> 11) & 1, kPrefShadows);
  TheWFPrefs->SetInt((scene->viewFlags >> 8) & 1, kPrefShowTrails);
  TheWFPrefs->SetInt(static_cast<int>(scene->taffyFlags), kPrefTrackerFlags);
  TheWFPrefs->SetInt(scene->floatPanel, kPrefFloatPanel);
  TheWFPStore->Accept("Final wrapup");
  for (int i = 0; i < TheWFPStore->SourceCount(); ++i) {
    Str error;
    if (!TheWFPStore->IsSourceLocked(i) && TheWFPStore->IsSourceFromFile(i))
      TheWFPStore->SaveSource(i, &error);
  }
}

// The session ended while the start asked its questions (each then answered
// as dismissed): the run ends here, before the next question or window.
void EndStartIfSessionEnded() {
  if (!SessionEnding()) return;
  ErrorLog::Log(TheErrorLog, "The session ended during the start: the run ends.");
  ConfigTable::Clear();
  CloseCrashReporter();
  std::exit(0);
}
}  // namespace

void RegisterWindowClasses() {
  RegisterChekr();
  RegisterCarrier();
  RegisterLister();
  RegisterCamView();
  RegisterPhaseViewClass();
  RegisterSolverOut();
  RegisterTimeBar();
  RegisterBoxer();
  RegisterREdit();
  RegisterSpinner();
  RegisterButt();
  RegisterSwatch();
  RegisterTabber();
  RegisterTopTabber();
  InstallTrackerPanel();
  RegisterQuadView();
  RegisterGUIArea();
  RegisterViewportClass();
  RegisterVuMgr();
  RegisterAxisCtl();
  RegisterPerspectClass();
  RegisterPrepWindowClasses();
  RegisterGreditClass();
  RegisterSimul();
  RegisterErrorView();
  RegisterHierViewClass();
  RegisterZazide();
}

int AppEntry(HINSTANCE instance, int argc, char** argv) {
  AdoptUserLocale();
  InstallAppHooks();
  SetToolSettingDefaults();

  InitApplication(0);
  // The display gone (the X server ended, a remote session dropped): the
  // changed scene is kept without a window before the process ends.
  SetDisplayLostHook([] { KeepSceneWithoutWindows(TheSceneInterface); });
  SetMessagePreFilter(PreTranslateKey);
  SetCommandRelay(RelayCommandMessage);
  AppInstance = instance;
  InitCommonControls();

  DetectProcessorFeatures();
  if (!(ProcessorFeatures() & PF_AVX)) {
    MessageBox(MainWindow,
               "Sorry, this CPU cannot execute the AVX instructions used by Quillmere. "
               "Quillmere must exit. ",
               "Quillmere", MB_TASKMODAL | MB_ICONHAND);
    return 1;
  }
  if (!InitFolders(AppInstance)) return 1;
  ReportFolderProblem();
  Str icon;
  icon.MakePath(nullptr, AppBundlePath, "/Contents/Resources/Quillmere.icns", nullptr);
  AppIconPath = strdup(icon.Text());

  TheErrorLog = new (NewRetrying<ErrorLog>()) ErrorLog;
  ErrorLog::Init(TheErrorLog);
  Analytics::Start(&TheAnalytics);
  InitCrashReporter(AppBundlePath, UserFolder, kVersionFull);
  Analytics::Upload(&TheAnalytics);

  Tab<char*> tokens;
  ArgumentWords(argc, argv, &tokens);
  AddScriptPathFolders(std::getenv("QUILLMERE_SCRIPT_PATH"));
  CommandLineOptions opts;
  RunOptionLoop(tokens, &opts);
  MakeCommandLinePathsAbsolute(&opts);
  if (opts.showVersion) {
    Str line;
    VersionLine(&line);
    std::fputs(line.Text(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }

  ZBuildKernelTables();
  ZSetOutlineMaker(&RotoOutline);
  JeoSetCrossingsMaker(&RotoCrossings);
  SetPlanarRotoOutline(&RotoSplineOutline);
  TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16,
                        Lanczos2TableF,  Lanczos3TableF,  MitchellTableF};
  InstallTrackerSearch();
  InstallTrackTrackers();
  BuildBilinearWeights();
  SetDialogBaseUnits(8, 15);
  RegisterAppCursors();
  InitImageLibrary();
  InstallFileDialogHooks();
  BuildHalfToByte();
  BuildBlipTables();
  ConfigTable::Load(SupportFolder);
  NNModelList::Load();
  ListNNModelsInPanels();
  InstallNeuralMatcher();
  InstallNeuralBlipSearch();
  RegisterToolTipClass();
  RegisterGroupAndTextControls();
  RegisterMainWindowClass();
  RegisterWindowClasses();
  TheCaliMapCache = new (NewRetrying<CaliMapCache>()) CaliMapCache;
  // The colour maps: the manager scans the script folders' map files.
  ColorMapMgr::Create();
  RegisterProVideoDecoders();

  // The scene source reads and writes the presets of TheSceneInterface once
  // there is one.
  InstallSceneSource([]() -> Scene* { return TheSceneInterface; });
  // Branch points ask with the chooser dialog, which renames its lines with
  // the name dialog; drop-down lists rename their current choice with it.
  SetBranchChooser(ShowBranchDialog);
  SetBranchNameEditor(RunNameDialog);
  SetBoxerNameEditor(RunNameDialog);
  WFPStore::Create();
  UpdateGLColorTable();
  // A batch run asks nothing: it works with the user's settings as they
  // are, beside the program that started it. Only the licence question
  // stays, for a user folder where it was never answered.
  const bool asks = !BatchMode;
  if (asks && TheWFPStore->userPresetsCreated) {
    ImportList imports;
    ImportOlderSettings(&imports);
  }
  if (!AskTermsAgreement()) {
    ConfigTable::Clear();
    CloseCrashReporter();
    std::exit(0);
  }
  AskCrashReportConsent(asks ? 1 : 0);
  RegisterSplashPopup();

  NumProcessors = CountProcessors();
  CreateThreadPool();

  QilI* scene = new (NewRetrying<QilI>()) QilI(0);
  TheSceneInterface = scene;

  // Misplaced copies of official scripts are shown first, then left out.
  if (asks) RunScriptTidyUp(scene, 0);
  else VerifyInstalledScripts(scene, &TheScriptVerification);
  for (int kind = 0; kind < 3; ++kind) ScanScriptFolders(scene, kind);
  // The language files among the user's scripts.
  Str scriptsFolder;
  FolderForKind(kScriptsFolderKind, &scriptsFolder);
  ScanLanguageFolder(scriptsFolder);
  // The action registry and the key map, before the main window exists.
  // No script lists are kept yet, so the registry holds the built-in rows.
  QilI* previous = TheKeyMgr.scene;
  TheKeyMgr.scene = scene;
  Str keyFile;
  if (KeyMapFilePath(UserFolder, &keyFile)) TheKeyMgr.BuildKeyContexts(keyFile.Text(), {}, {}, {});
  RegisterScriptActions();
  TheKeyMgr.scene = previous;
  TheCaliMapCache->Refresh();
  TheColorMapMgr->Refresh();
  ScanCustomMeshes(scene);
  if (asks && TheWFPrefs->GetInt(kPrefAskLanguage))
    DialogBoxParam(AppInstance, kLanguageDialog, MainWindow, LanguageDlgProc, 0);

  if (BatchMode) {
    int status = RunBatch(scene, opts.startFile);
    DestroyStoreAndScene();
    ConfigTable::Clear();
    CloseCrashReporter();
    FreeCommandLine(&tokens, &opts);
    return status;
  }

  EndStartIfSessionEnded();
  Str startFile = opts.startFile;
  Str ext;
  if (!startFile.IsEmpty())
    StartFileExtension(startFile.Text(), &ext);
  else
    OfferCrashRecovery(&startFile, &ext);
  EndStartIfSessionEnded();
  RemoveKilledSavesTemporaries();

  scene->mondoDepth++;
  ObjRef active;
  NewScene(&active, scene);
  SetActiveObject(scene, &active, 0);
  scene->mondoDepth--;

  OpenStartFile(scene, startFile, ext);
  if (!opts.startFolderSaid.empty())
    MessageBox(MainWindow, opts.startFolderSaid.c_str(), "Quillmere",
               MB_TASKMODAL | MB_ICONEXCLAMATION);
  SyncActiveObject(scene);
  scene->playStart = scene->activeShotStart;
  scene->playStop = scene->activeShotStop;
  LoadInterfaceState(scene, 0);

  HWND main = CreateWindowEx(0, "Quillmere", "Quillmere", WS_OVERLAPPEDWINDOW | WS_VISIBLE |
                             WS_CLIPCHILDREN, 80, 80, TheWFPrefs->GetInt(kPrefWindowWidth),
                             TheWFPrefs->GetInt(kPrefWindowHeight), nullptr,
                             LoadMenu(AppInstance, kMainMenu), AppInstance, scene);
  scene->mainWindow = main;
  if (ProgramMenuHook) ProgramMenuHook(GetMenu(main));
  // The translations are in place before the main window's children.
  LoadCtpLanguage(GetMenu(main));
  BuildTranslations(GetMenu(main), scene->rightClickMenus);
  UpdateMainTitle(scene);
  // The controls to look at while the main window has no panels yet.
  if (std::getenv("QUILLMERE_GALLERY")) OpenControlGallery(main);
  if (startFile.IsEmpty()) {
    SelectSplashLayout(scene);
    ReloadViewportLayouts(scene);
  }
  int updateCheck = TheWFPrefs->GetInt(kPrefCheckUpdates);
  if (updateCheck != 0 && updateCheck != -1)
    _beginthread(UpdateCheckThread, 0, scene->supportBar, "the update check");

  int listeners = PairListeners(opts);
  for (int i = 0; i < listeners; ++i)
    if (ListenerPairUsable(opts, i)) StartListener(opts.ports[i], opts.pins[i]);

  // Without a display the loop returns at once (nothing could end it) and
  // the program shuts down normally, its status saying it failed.
  const bool shown = HaveDisplay();
  if (!shown) ErrorLog::Log(TheErrorLog, "No display: the main window was not shown.");
  else WatchSystemShutdown();
  RunApplication();

  SaveSourcesAtExit(scene);
  EmptyMLCache();
  CloseShotImages(scene);
  DestroyStoreAndScene();
  ConfigTable::Clear();
  ReleaseAllPrefBrushes();
  Analytics::Shutdown(&TheAnalytics);
  CloseCrashReporter();
  FreeCommandLine(&tokens, &opts);
  return shown ? 0 : kNoDisplayStatus;
}
