// Commands of the preprocessor window: the controls dialog's buttons and the
// tabs' buttons, check boxes and drop-downs. Most become one undo step of
// the scene inside the window's dialog unit; a command that makes the cached
// frames useless asks first unless the user switched such questions off.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/dialogs/tabber.h"
#include "core/base/userfolderenv.h"
#include "image/colormap.h"
#include "image/colormapmgr.h"
#include "image/imgbuffer.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "lens/lensfile.h"
#include "panels/saveseqdlg.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prep/window/checklines.h"
#include "prep/prepcube.h"
#include "prep/prepshot.h"
#include "prep/window/prepui.h"
#include "ui/alphaattach.h"
#include "prep/window/prepuisetconfig.h"
#include "prep/window/prepuitabs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/prepsets.h"
#include "scene/qili.h"
#include "scene/stabilizer.h"
#include "scene/viewstate.h"
#include "ui/panels/butt.h"
#include "ui/filedlg.h"
#include "ui/menuroute.h"
#include "ui/viewrefresh.h"

// Turns one control notification into at most one edit of the shot. HandleCommand builds a
// short-lived Commands object and offers the id to its handlers in turn until one returns true, so
// an id belongs to the first handler that claims it. Edits of the shot's settings run inside a
// begin/accept bracket, mostly through Change or Validated, and the drop-downs and views are then
// refreshed from the scene. Window state such as the display type or GyroAffect is set directly,
// with no undo step. Flush questions are put before a bracket opens, so a refusal leaves nothing
// to undo.
int& GyroAffect = TheToolSettings.gyroAffect;
void (*OpenPrepSetManagerHook)(QilI* scene, HWND owner) = nullptr;

namespace {

constexpr const char* kCaption = "Quillmere";
constexpr UINT kAsk = MB_OKCANCEL | MB_ICONEXCLAMATION;
constexpr UINT kAskQuestion = MB_OKCANCEL | MB_ICONQUESTION;
constexpr int kFindNewScripts = 40149;
// The frame buttons: "<<", ">>", "<", ">", "|<" (previous key), ">|" (next key).
enum : int { kRewind = 1055, kToEnd = 1064, kBack = 1060, kForward = 1063, kPreviousKey = 1071, kNextKey = 1075 };

// Entry 0 is null because AskFlush uses the question number, which starts at 1, as the index.
const char* const kFlushText[] = {
    nullptr,
    "This operation will require that the shot cache be flushed immediately, proceed?\r"
    "(To hide this popup, see the preference in the 'Image Input' section)",
    "Changing the output format will flush the cache immediately, proceed?",
    "Changing the distortion direction will flush the cache immediately, proceed?",
    "Enabling or disabling resampling, changing the output\rformat will flush the cache immediately, proceed?",
    "This will eventually flush all frames using this lens setting, proceed?",
    "This will eventually flush all frames using this colormap setting, proceed?",
};

// Without a preferences object the questions count as switched off, so AskFlush then goes ahead
// without showing a box.
bool NoFlushQuestions() { return !TheWFPrefs || TheWFPrefs->GetInt(kPrefNoFlushQuestion) != 0; }

// Flush question n (1 to 6): true to go ahead.
bool AskFlush(HWND owner, int n) {
  if (NoFlushQuestions()) return true;
  // Questions 5 and 6, on reloading a lens preset or colormap, carry the question icon; 1 to 4
  // carry the exclamation mark. Closing the box any other way than by OK counts as a refusal.
  return MessageBox(owner, kFlushText[n], kCaption, n >= 5 ? kAskQuestion : kAsk) == IDOK;
}

void Notice(HWND owner, const char* text) { MessageBox(owner, text, kCaption, MB_ICONEXCLAMATION); }

// Reads a standard check box, which has already changed by the time its command arrives when it is
// an automatic one. Butt controls keep their state in their own object and go through Toggled and
// ButtonChoice instead.
bool Checked(HWND window, int id) { return SendDlgItemMessage(window, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A toggle button's state after its click.
int Toggled(HWND window, int id) {
  Butt* b = ButtOf(GetDlgItem(window, id));
  // A control that is absent or has no Butt object reads as off.
  return b && b->checked > 0 ? 1 : 0;
}

int ButtonChoice(HWND window, int id) {
  Butt* b = ButtOf(GetDlgItem(window, id));
  return b ? b->choice : 0;
}

// With nothing selected this is CB_ERR, which is -1, so callers must cope with a negative item:
// some clamp it, some test the range, and LensTypeOfItem maps it to type 1.
int Selected(HWND window, int id) { return static_cast<int>(SendDlgItemMessage(window, id, CB_GETCURSEL, 0, 0)); }

// Pre-lens type of each lens-type drop-down item.
int LensTypeOfItem(int item) {
  // The items are not in type order: item 1 is type 4 and item 4 is type 3. An item outside 0 to
  // 11 falls back to type 1.
  static constexpr int kTypes[] = {1, 4, 2, 6, 3, 5, 7, 8, 9, 10, 11, 12};
  return item >= 0 && item < 12 ? kTypes[item] : 1;
}

class Commands {
 public:
  Commands(PrepUI* ui, HWND window) : ui(ui), s(ui->scene), shot(ui->shot), window(window) {}

  bool Controls(int id, int code);
  bool Rez(int id, int code);
  bool Color(int id, int code);
  bool LensAndCrop(int id, int code);
  bool StabilizeAndOutput(int id, int code);

 private:
  void Refresh() {
    ui->RefreshPrepSetList();
    ui->RefreshViews(0);
  }
  // The edit runs before Accept returns, so callers may capture their locals by reference. It must
  // not leave early by any route that skips Accept, or the hold stays open.
  void Change(const char* name, const std::function<void()>& edit) {
    s->Begin(QM_BEGIN_TAG);
    edit();
    s->Accept(name);
  }
  // Brackets the edit with a validation record on each side. Undo plays the records backwards and
  // so reaches the first one after the old settings are back; redo reaches the last one after the
  // new settings are in. The aspect sync sits between the two, so validation sees its result as
  // well.
  void Validated(const char* name, bool aspects, const std::function<void()>& edit) {
    s->Begin(QM_BEGIN_TAG);
    ui->RecordValidateShot(0);
    edit();
    if (aspects) s->SyncAspects(shot, 0);
    ui->RecordValidateShot(1);
    s->Accept(name);
  }
  // Reads the scene afresh on every call, so inside an edit it gives the value as already changed
  // by earlier lines of that edit.
  int Field(int field) { return s->GetInt(A_SHOT, shot, field); }
  void Ok();
  void FrameButton(int id);
  void PrepSets(int item);
  bool RunConfig(PrepConfigParams* p);
  void DeleteCheckLine();
  void LensType(int item);
  void ImportDistortion();
  void SaveColorMap();
  void OpenColorMap();
  void ChooseLensPreset(int item);
  void OpenLensPreset();
  void ReloadLensPreset();
  void Trackers(bool remove);
  void StabMode(int item, int on, int peg, const char* name);

  PrepUI* ui;
  QilI* s;
  int shot;
  HWND window;
};

void Commands::Ok() {
  const int n = s->InvalidateShotFrames(shot, 0);
  // Up to three frames go without a question: a count of 3 closes the window at once, a count of 4
  // asks first. A refusal returns before EndDialog, so the window stays open with its edits
  // intact.
  if (n >= 4 && !NoFlushQuestions()) {
    char text[256];
    snprintf(text, sizeof text,
             "%d frames will be flushed from the cache. Proceed?\r"
             "(To hide this popup, see the preference in the 'Image Input' section)",
             n);
    if (MessageBox(ui->controls, text, kCaption, kAsk) != IDOK) return;
  }
  // The result 1 tells the code that opened the dialog that it was confirmed; Cancel ends it with
  // 0.
  EndDialog(ui->holder, 1);
}

void Commands::FrameButton(int id) {
  const int c = ui->GetFrame();
  const int first = Field(ShotF::Start), last = Field(ShotF::Stop);
  const int interlace = Field(ShotF::Interlace);
  // Interlace modes 1 and 2 have channel keys at half the frame number, so the key searches below
  // pass both numbers: frame 101 is looked up as whole frame 101 and channel frame 50.
  const int d = interlace == 1 || interlace == 2 ? 2 : 1;
  int b = c;
  switch (id) {
    case kRewind: b = first; break;
    case kToEnd: b = last; break;
    // The steps clamp to the shot's range, so a current frame before the start moves to the start
    // instead of one further back.
    case kBack: b = c <= first ? first : c - 1; break;
    case kForward: b = c >= last ? last : c + 1; break;
    case kPreviousKey:
      if (c == first) return;
      // The search stops at the shot's first frame even if no key is there. From frame 14 of a
      // shot that starts at 10 and has no keys it tries 13, 12 and 11, then lands on 10. The test
      // above keeps it from starting at the first frame, where c - 1 would lie outside the shot.
      for (b = c - 1; b > first && !ui->HasKeyAtFrame(b, b / d); --b) {}
      break;
    case kNextKey:
      if (c == last) return;
      for (b = c + 1; b < last && !ui->HasKeyAtFrame(b, b / d); ++b) {}
      break;
    default: return;
  }
  // The spinner and the scene's current frame both move before anything is redrawn, because the
  // window takes its frame from the spinner while other code reads the scene's.
  ui->SetSpinner(ui->controls, kPrepFrameSpinner, b);
  SetCurrentFrame(s, b);
  ui->RefreshPrepSetList();
  if (ui->view) RedrawWindow(ui->view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  if (ui->zazidePane) SendMessage(ui->zazidePane, WMU_PANELREFRESH, 0, 0);
  // While a live edit runs, the other windows follow only in update mode 2; this window's own view
  // has been redrawn above in either case.
  if (ui->updateMode == 2 || ui->liveEdit == 0) UpdateAllViews(s, 0);
}

bool Commands::RunConfig(PrepConfigParams* p) {
  // The dialog gets a pointer to the caller's parameters, which must therefore outlive this modal
  // call. Any result but 1, including a dialog that failed to open, counts as cancelled.
  return DialogBoxParam(AppInstance, kPrepSetConfigDialog, ui->controls, PrepSetConfigProc,
                        reinterpret_cast<LPARAM>(p)) == 1;
}

void Commands::PrepSets(int item) {
  const int active = s->GetActivePrepSet(shot);
  // Items 0 to 4 of the drop-down are fixed commands: delete, rename, reset, new and deactivate.
  // The shot's own sets follow from item 5. A negative active row means that no set is active.
  switch (item) {
    case 0:
      if (active < 0) {
        Notice(ui->controls, "No prepset to delete");
      } else if (MessageBox(ui->controls, "Delete active prepset?", kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        Change("Delete prepset", [&] { s->Delete(1, A_PREPSET, active); });
      }
      break;
    case 1: {
      if (active < 0) {
        Notice(ui->controls, "No prepset to rename");
        break;
      }
      PrepConfigParams p;
      p.scene = s;
      p.shot = shot;
      s->GetString(&p.name, A_PREPSET, active, PrepSetF::Name);
      s->GetString(&p.description, A_PREPSET, active, PrepSetF::Notes);
      p.groups = s->GetInt(A_PREPSET, active, PrepSetF::Flags);
      // Names the row being altered; the branch for a new set leaves this field at its default.
      p.row = active;
      if (!RunConfig(&p)) break;
      Change("Rename/alter prepset", [&] {
        s->SetPrepSetName(active, p.name.Text());
        s->SetPrepSetNotes(active, p.description.Text());
        s->SetPrepSetFlags(active, p.groups);
      });
      break;
    }
    case 3: {
      PrepConfigParams p;
      p.scene = s;
      p.shot = shot;
      if (!RunConfig(&p)) break;
      Change("New image preprocessor prepset", [&] {
        // The shot's present settings go into the set that was active before the new set takes
        // over, in the same undo step, so undo takes back both.
        if (active >= 0) s->StorePrepSet(shot, active);
        const int h = s->NewPrepSet(shot, p.name.Text());
        s->SetPrepSetNotes(h, p.description.Text());
        s->SetPrepSetFlags(h, p.groups);
        s->StorePrepSet(shot, h);
        s->SelectPrepSet(shot, h);
      });
      break;
    }
    case 2:
      // Reset and activation replace many settings at once, so they use the validated bracket with
      // aspect sync; the other items use the plain one.
      Validated("Reset image preprocessor", true, [&] {
        s->ResetShotPreprocessor(shot);
        s->InitShotStabilizer(shot, false);
      });
      break;
    case 4:
      Change("Deactivate prepset", [&] { s->SelectPrepSet(shot, -1); });
      break;
    default: {
      if (item < 5) break;
      int j = -1;
      for (int row = 0, k = 0, n = s->GetCount(A_PREPSET); row < n; ++row)
        if (s->GetInt(A_PREPSET, row, 0) == shot && k++ == item - 5) {
          j = row;
          break;
        }
      if (j < 0) break;
      Validated("Activate image preprocessor prepset", true, [&] {
        // The outgoing set is stored before ApplyPrepSet overwrites the shot's settings; in the
        // other order it would receive the new set's values.
        if (active >= 0) s->StorePrepSet(shot, active);
        s->ApplyPrepSet(shot, j);
        s->SelectPrepSet(shot, j);
      });
    }
  }
  // Reached after a cancelled dialog or a notice too, since the drop-down by then shows the
  // command that was picked and has to go back to the real state.
  Refresh();
}

void Commands::DeleteCheckLine() {
  if (TheCheckLines.selection < 0) return;
  s->Begin(QM_BEGIN_TAG);
  // The undo record is put before the list changes, so that it can hold the lines as they were.
  s->Put(new PrepCheckUndo());
  TheCheckLines.modified = 1;
  TheCheckLines.Remove(TheCheckLines.selection >> 2);
  TheCheckLines.selection = -1;
  s->Accept("Delete Checkline");
  ui->RefreshViews(0);
}

bool Commands::Controls(int id, int code) {
  switch (id) {
    case IDOK: Ok(); return true;
    case IDCANCEL: EndDialog(ui->holder, 0); return true;
    case kPrepUndo:
    case kPrepRedo:
      // Undo stops at the steps present when the window had opened. With openedSteps at 5, a count
      // of 6 undoes one step and a count of 5 does nothing, so the button cannot reach into the
      // scene's earlier history.
      if (id == kPrepUndo && s->undoable.Count() > ui->openedSteps) s->Undo(0);
      if (id == kPrepRedo) s->Redo();
      SyncActiveObject(s);
      UpdateAllViews(s, 0);
      Refresh();
      return true;
    case 1399: ui->keyMode = Toggled(window, id); break;
    case 1425:
      if (ui->viewImage) ui->viewImage->Release();
      // The pointer is cleared along with the release, so a second click does not release the same
      // image again.
      ui->viewImage = nullptr;
      break;
    case 1562: ui->displayType = ButtonChoice(window, id); break;
    case 1565: ui->updateMode = ButtonChoice(window, id); break;
    case 1567: ui->showTrackers = Toggled(window, id); break;
    case 1892: CreateChecklineMode = Toggled(window, id); break;
    case 1893: DeleteCheckLine(); return true;
    case kRewind: case kToEnd: case kBack: case kForward: case kPreviousKey: case kNextKey: FrameButton(id); return true;
    case 2385:
      if (OpenPrepSetManagerHook) OpenPrepSetManagerHook(s, window);
      // The manager is modal, so its changes are complete here and the drop-down can be filled
      // again.
      ui->RefreshPrepSetList();
      return true;
    case kPrepSetList:
      // Other notifications of the list, such as its opening, are still claimed by returning true,
      // so no later handler is offered them.
      if (code == CBN_SELCHANGE) PrepSets(Selected(window, id));
      return true;
    default: return false;
  }
  ui->RefreshViews(0);
  return true;
}

bool Commands::Rez(int id, int code) {
  static const char* const kProcess[] = {"Set 8bit shot", "Set 16bit shot", "Set half shot", "Set float shot"};
  static const char* const kStore[] = {"Set 8bit-out shot", "Set 16bit-out shot", "Set half-out shot",
                                       "Set float-out shot"};
  const bool chose = code == CBN_SELCHANGE;
  int process = -1, store = -1;
  switch (id) {
    case 1918: process = 0; break;
    case 1919: process = 1; break;
    case 2334: process = 2; break;
    case 1920: process = 3; break;
    // The four store buttons have consecutive ids, so the offset is the format: 1923 gives 2,
    // named "Set half-out shot".
    case 1921: case 1922: case 1923: case 1924: store = id - 1921; break;
    default: break;
  }
  if (process >= 0) {
    Change(kProcess[process], [&] {
      s->SetShotProcessFormat(shot, process);
      // A store format above the new processing format is put back to -1. Choosing process format
      // 1 resets a store format of 3, while 0, 1 and -1 stay as they are.
      if (s->GetShotStoreFormat(shot) > process) s->SetShotStoreFormat(shot, -1);
    });
    Refresh();
    return true;
  }
  if (store >= 0) {
    Change(kStore[store], [&] { s->SetShotStoreFormat(shot, store); });
    Refresh();
    return true;
  }
  switch (id) {
    case 1397: {
      if (!chose) return true;
      // Items 0, 1 and 2 mean subsampling by 1, 2 and 4. The clamp turns a missing selection into
      // 1 and keeps the shift from ever being negative.
      const int h = 1 << std::max(0, std::min(Selected(window, id), 2));
      // Picking the present value again asks no question and makes no undo step.
      if (h == Field(ShotF::Subsample)) return true;
      if (!AskFlush(ui->controls, 1)) {
        // The drop-down already shows the refused item; the refresh sets it back to the shot's
        // value.
        ui->RefreshPrepSetList();
        return true;
      }
      Validated("Change subsample", false, [&] { s->SetShotSubsample(shot, h); });
      break;
    }
    case 1805:
      if (!chose) return true;
      Change("Change interpolation", [&] { s->SetShotInterpolation(shot, Selected(window, id)); });
      break;
    case 1396:
      if (!chose) return true;
      Change("Change channel", [&] { s->SetShotChannel(shot, Selected(window, id)); });
      break;
    case 1395: Change("channel invert", [&] { s->SetShotInvert(shot, Checked(window, id)); }); break;
    case 2306:
      if (SetAlphaSequence(s, ui->controls, shot)) Refresh();
      return true;
    case 1576:
      Change("Set keep-alpha status", [&] { s->SetShotKeepAlpha(shot, Checked(window, id)); });
      Refresh();
      return true;
    case 1925:
    case 1926: {
      const int bit = id == 1925 ? 1 : 2;
      const int mirror = Field(ShotF::Mirror);
      // Each box changes its own bit and keeps the other: with mirror at 2, ticking left/right
      // gives 3 and clearing it gives 2 again.
      Change(id == 1925 ? "Mirror left/right" : "Mirror top/bottom",
             [&] { s->SetShotMirror(shot, Checked(window, id) ? mirror | bit : mirror & ~bit); });
      Refresh();
      return true;
    }
    case 2249:
      if (!chose) return true;
      Change("Change VR Mode", [&] { s->SetShotVRMode(shot, Selected(window, id)); });
      break;
    default: return false;
  }
  ui->RefreshViews(0);
  return true;
}

// The shot's image name without folder and extension, else "colormap".
std::string CubeBaseName(QilI* s, int shot) {
  Str name;
  s->GetString(&name, A_SHOT, shot, ShotF::Name);
  std::string base = name.Text() ? name.Text() : "";
  // The folder goes first, so a dot in a folder name cannot be taken for the extension. Only the
  // last extension is cut, and a leading dot is kept: "shots/plate.0001.exr" becomes "plate.0001".
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base.empty() ? "colormap" : base;
}

void Commands::SaveColorMap() {
  std::string folder = std::string(UserFolder ? UserFolder : ".") + "/scripts";
  // The parent folder is made before its subfolder, one level a call.
  MakeFolder(folder.c_str());
  folder += "/LensPresets";
  MakeFolder(folder.c_str());
  Str path((folder + "/" + CubeBaseName(s, shot) + ".cube").c_str());
  if (!RunFileDialogStr(1, &path, 260, "Iridas Cube\0*.cube\0", "Write .cube ColorMap File", ui->controls, 2)) return;
  // A file left missing or cut short must not pass as written.
  if (!WritePrepCube(s, shot, s->currentFrame, ColorMapSides(), path.Text()))
    Notice(ui->controls, "couldn't finish writing the output file");
  if (TheMenuCommandHook) TheMenuCommandHook(MainWindow, kFindNewScripts);
  Refresh();
}

void Commands::OpenColorMap() {
  Str path;
  s->GetString(&path, A_SHOT, shot, ShotF::ColormapName);
  static const char kFilter[] =
      "All colormaps\0*.3dl;*.cube;*.1dlut;*.csp;*.ilut;*.olut\0" "3DL Map\0*.3dl\0" "Cinespace\0*.csp\0"
      "Iridas Cube\0*.cube;*.1dlut\0" "Resolve\0*.ilut;*.olut\0";
  if (!RunFileDialogStr(0, &path, 260, kFilter, "Open ColorMap File or Image Map", ui->controls, 2)) return;
  // The map is opened here as a test that the file can be read. The shot stores just the path, and
  // the reference from Find is given back at the end.
  ColorMap* map = TheColorMapMgr ? TheColorMapMgr->Find(path) : nullptr;
  if (!map) {
    Notice(ui->controls, "Couldn't open this color map.");
    return;
  }
  Change("Set colormap to file", [&] { s->SetShotColormapName(shot, path); });
  Refresh();
  ColorMap::Release(map);
}

bool Commands::Color(int id, int code) {
  switch (id) {
    case 1916: {
      if (code != CBN_SELCHANGE) return true;
      const int item = Selected(window, id);
      const int count = TheColorMapMgr ? TheColorMapMgr->Count() : 0;
      if (item == 0) {
        Change("Clear colormap preset", [&] { s->SetShotColormapName(shot, Str("")); });
      } else if (item >= 1 && item <= count) {
        Str name;
        TheColorMapMgr->GetName(item - 1, name);
        // Reading an entry may rename it (a title after its table): the
        // shot keeps the name the map has once read.
        if (ColorMap* map = TheColorMapMgr->Find(name)) {
          name = map->name;
          ColorMap::Release(map);
        }
        Change("Set colormap preset", [&] { s->SetShotColormapName(shot, name); });
      }
      Refresh();
      return true;
    }
    case 1917: {
      const int item = Selected(window, 1916);
      const int count = TheColorMapMgr ? TheColorMapMgr->Count() : 0;
      if (item >= 1 && item <= count) {
        // The question comes after the range check, so nothing is asked when no colormap is
        // chosen.
        if (!AskFlush(ui->controls, 6)) return true;
        TheColorMapMgr->Reload(item - 1);
      }
      Refresh();
      return true;
    }
    case 2262: OpenColorMap(); return true;
    case 2265: SaveColorMap(); return true;
    case 2387:
      if (code == 1) {
        const int enables = Field(ShotF::KurveEnables);
        // Clears the low five enable bits and keeps the rest, for example 0x23 becomes 0x20. The
        // pane is hidden as well; the other branch merely toggles the pane and leaves the enables
        // alone.
        Change("Disable Zazide", [&] { s->SetShotKurveEnables(shot, enables & ~0x1F); });
        ShowZazide(ui, 0);
      } else {
        ShowZazide(ui, ui->zazidePane && IsWindowVisible(ui->zazidePane) ? 0 : 1);
      }
      Refresh();
      UpdateAllViews(s, 0);
      return true;
    default: return false;
  }
}

void Commands::ChooseLensPreset(int item) {
  const int count = TheCaliMapCache ? TheCaliMapCache->Count() : 0;
  if (item == 0) {
    Change("Clear lens preset", [&] { s->SetShotLensPresetName(shot, Str("")); });
  } else if (item >= 1 && item <= count) {
    Str name;
    TheCaliMapCache->GetName(item - 1, name);
    // The name and the settings from the lens file form one step, so a single undo takes back
    // both. Clearing the preset above removes the name and leaves the other settings as they are.
    Change("Set lens preset", [&] {
      s->SetShotLensPresetName(shot, name);
      ApplyLensFileSettings(s, shot, name.Text());
    });
  }
  Refresh();
}

void Commands::OpenLensPreset() {
  Str path;
  s->GetString(&path, A_SHOT, shot, ShotF::LensPresetName);
  static const char kFilter[] =
      "All Lens Presets\0*.lni;*.dpx;*.exr;*.png;*.sgi;*.tif;*.tiff\0" "Lens Preset\0*.lni\0" "DPX Image\0*.dpx\0"
      "OpenEXR Image\0*.exr\0" "PNG Image\0*.png\0" "SGI Image\0*.sgi\0" "TIFF Image\0*.tif;*.tiff\0";
  if (!RunFileDialogStr(0, &path, 260, kFilter, "Open Lens Preset File or Image Map", ui->controls, 2)) return;
  CaliMap* map = TheCaliMapCache ? TheCaliMapCache->Get(path) : nullptr;
  if (!map) {
    Notice(ui->controls, "Couldn't open this as a lens preset. Image maps must be 16-bit or floating point formats.");
    return;
  }
  Change("Set lens preset to file", [&] {
    s->SetShotLensPresetName(shot, path);
    ApplyLensFileSettings(s, shot, path.Text());
  });
  Refresh();
  map->Release();  // the cache keeps its own
}

void Commands::ReloadLensPreset() {
  const int item = Selected(window, 1884);
  const int count = TheCaliMapCache ? TheCaliMapCache->Count() : 0;
  if (item >= 1 && item <= count) {
    if (!AskFlush(ui->controls, 5)) return;
    Str name;
    TheCaliMapCache->GetName(item - 1, name);
    // The reload itself lies outside the undo step: undo takes back the settings applied from the
    // file, not the cache's newly read map.
    TheCaliMapCache->Reload(item - 1);
    Change("Reload lens preset", [&] { ApplyLensFileSettings(s, shot, name.Text()); });
  }
  Refresh();
}

void Commands::LensType(int item) {
  const int t = LensTypeOfItem(item);
  if (t == Field(ShotF::PreLensType)) return;
  s->Begin(QM_BEGIN_TAG);
  // The lens-type records form the outer pair around the validation pair. Undo therefore reaches
  // the first of them last, when the old type is back, and the tab is rebuilt for the type the
  // shot then has.
  ui->RecordLensTypeChange(0);
  ui->RecordValidateShot(0);
  s->SetShotPreLensType(shot, t);
  ui->RecordValidateShot(1);
  ui->RecordLensTypeChange(1);
  s->Accept("Change lens type");
  // TCM_SETCURSEL sends no selection-change notification, so ShowTab has to be called as well. It
  // runs after the type is set, so the tab is built for the new type.
  SendDlgItemMessage(ui->controls, kPrepTabStrip, TCM_SETCURSEL, kPrepLensTab, 0);
  ui->ShowTab(kPrepLensTab);
  Refresh();
}

// The solved distortion becomes the preprocessor's; Yes also clears it from
// the camera, so that it is not removed twice.
void Commands::ImportDistortion() {
  const int answer = MessageBox(ui->controls, "Clear the distortion from the camera's lens panel,\rto avoid double-undistortion?",
                                kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer != IDYES && answer != IDNO) return;
  Change("import distortion", [&] {
    // The import must come before the camera's fields are zeroed, or there would be no solved
    // distortion left to take over. A shot without a camera skips the clearing.
    s->ImportSolverDistortion(shot);
    const int cam = s->GetShotCamera(shot);
    if (answer == IDYES && cam >= 0) {
      for (int field : {ObjF::Distortion, ObjF::Cubic, ObjF::Quartic}) s->SetDouble(0.0, A_OBJ, cam, field);
      s->SetInt(0, A_OBJ, cam, ObjF::CalcBits);
    }
    MakeStabilizeActual(s, shot);
  });
  Refresh();
}

bool Commands::LensAndCrop(int id, int code) {
  switch (id) {
    case 1915: MaintainAspect = !MaintainAspect; return true;
    case 1549:
      Change("import fov", [&] {
        ImportShotStabFOV(s, shot);
        MakeStabilizeActual(s, shot);
      });
      Refresh();
      return true;
    case 1554: ImportDistortion(); return true;
    case 2414:
      if (code == CBN_SELCHANGE) LensType(Selected(window, id));
      return true;
    case 1884:
      if (code == CBN_SELCHANGE) ChooseLensPreset(Selected(window, id));
      return true;
    case 2261: OpenLensPreset(); return true;
    case 1885: ReloadLensPreset(); return true;
    case 1403:
      // The check box has already flipped when the question appears, so a refusal has to refresh
      // the controls from the shot.
      if (!AskFlush(ui->controls, 3)) {
        ui->RefreshPrepSetList();
        return true;
      }
      Validated("Apply distortion", true, [&] { s->SetInt(Checked(window, id), A_SHOT, shot, ShotF::Apply); });
      ui->RefreshViews(0);
      return true;
    case 2511: case 2512: case 2513: {
      // The page is remembered even with no tab dialog up: ids 2511 to 2513 give pages 0 to 2.
      // Types 3 and 7 share one page layout and types 5 and 8 another; for other types just the
      // refresh runs.
      ui->lensPage = id - 2511;
      if (!ui->tabPanel) return true;
      const int type = Field(ShotF::PreLensType);
      if (type == 3 || type == 7) Ana6LensLayoutPage(ui->tabPanel);
      if (type == 5 || type == 8) Ana6MLensLayoutPage(ui->tabPanel);
      SendMessage(ui->tabPanel, WMU_PANELREFRESH, 0, 0);
      return true;
    }
    default: return false;
  }
}

void Commands::Trackers(bool remove) {
  // Padding together with stabilisation brings in distortion too, so 10 becomes 14. The check box
  // is set to match, since GyroAffect is changed here without a click on it.
  if ((GyroAffect & 8) && (GyroAffect & 2) && !(GyroAffect & 4)) {
    GyroAffect |= 4;
    SendDlgItemMessage(window, 1890, BM_SETCHECK, BST_CHECKED, 0);
  }
  s->MondoBegin();
  // The effect bits are 2, 4 and 8, so bit 0 is free to ask for removal: 14 applies the three
  // effects and 15 removes them.
  ApplyPrepToTrackers(s, shot, remove ? GyroAffect + 1 : GyroAffect);
  s->MondoAccept(remove ? "Remove stabilization" : "Apply stabilization");
  ui->RefreshViews(0);
}

void Commands::StabMode(int item, int on, int peg, const char* name) {
  Change(name, [&] {
    int mode = Field(ShotF::StabilizeMode);
    // Item 0 clears the mode bit but leaves the peg bit, item 1 sets the mode without the peg, and
    // later items set both. For rotation (2 and 64), mode 5 becomes 71 with item 2, then 7 with
    // item 1; item 0 would turn 71 into 69.
    if (item <= 0) mode &= ~on;
    else mode = item == 1 ? (mode | on) & ~peg : mode | on | peg;
    s->SetInt(mode, A_SHOT, shot, ShotF::StabilizeMode);
    // Switching a mode on with no stored path builds the path first; otherwise the existing one is
    // kept and the stabilizer updated from the new mode.
    if ((mode & on) && s->GetCount(A_SHOT, shot, ShotF::StabilizeActual) == 0) MakeStabilizeActual(s, shot);
    else UpdateShotStabilizer(s, shot);
  });
  Refresh();
}

bool Commands::StabilizeAndOutput(int id, int code) {
  const bool chose = code == CBN_SELCHANGE;
  switch (id) {
    case 1516: if (chose) StabMode(Selected(window, id), 1, 32, "Translation stabilization mode"); return true;
    case 1517: if (chose) StabMode(Selected(window, id), 2, 64, "Rotation stabilization mode"); return true;
    case 1519: {
      if (!chose) return true;
      // Items 1 to 3 choose bits 8, 4 and both. The mask of 12 keeps the translation and rotation
      // bits: mode 7 with item 1 becomes 3 | 8, which is 11.
      static constexpr int kBits[] = {0, 8, 4, 12};
      const int item = Selected(window, id);
      const int bits = item >= 0 && item < 4 ? kBits[item] : 0;
      Change("Autoscale animation mode",
             [&] { s->SetInt((Field(ShotF::StabilizeMode) & ~12) | bits, A_SHOT, shot, ShotF::StabilizeMode); });
      break;
    }
    case 1518: Change("autoscaling", [&] { AutoScaleShotStabilizer(s, shot); }); break;
    case 1521: Change("Get stab. tracks", [&] { MakeStabilizeActual(s, shot); }); break;
    case 1545:
      Change("Clear stab. tracks", [&] {
        ClearShotStabPath(s, 1, shot);
        ClearShotStabPath(s, 0, shot);
      });
      break;
    case 1531:
      if (!AskFlush(ui->controls, 4)) {
        ui->RefreshPrepSetList();
        return true;
      }
      Validated("stabilize resample", true,
                [&] { s->ToggleShotStabilizeFlags(shot, 128); });
      break;
    case 1015: case 1016: case 1037: {
      if (!AskFlush(ui->controls, 2)) return true;
      double aspect = id == 1015 ? 4.0 / 3.0 : 16.0 / 9.0;
      if (id == 1037) {
        // The height is held as a double so that the division keeps its fraction: 1920 by 1080
        // gives about 1.778. A height of 0 leaves the 16:9 value set above.
        const double h = s->GetInt(A_SHOT, shot, ShotF::OutVRes);
        aspect = h != 0 ? s->GetInt(A_SHOT, shot, ShotF::OutHRes) / h : aspect;
      }
      const char* name = id == 1015 ? "Set 4:3 aspect" : id == 1016 ? "Set 16:9 aspect" : "Set 1:1 pixel aspect aspect";
      Validated(name, true, [&] { s->SetDouble(aspect, A_SHOT, shot, ShotF::OutAspect); });
      break;
    }
    case 1547: RunSaveSequence(s, shot, window, 0, 1); return true;
    case 1568: Trackers(false); return true;
    case 1569: Trackers(true); return true;
    case 1889: case 1890: case 1891: {
      const int bit = id == 1889 ? 8 : id == 1890 ? 4 : 2;
      GyroAffect = Checked(window, id) ? GyroAffect | bit : GyroAffect & ~bit;
      return true;
    }
    default: return false;
  }
  Refresh();
  return true;
}

}  // namespace

void PrepUI::HandleCommand(HWND window, int id, int code) {
  // If the shot's row is no longer valid, only OK and Cancel still work. They end the dialog
  // directly, because Ok would first count the frames of a shot that does not exist.
  if (shot < 0 || shot >= scene->GetCount(A_SHOT)) {
    if (id == IDOK || id == IDCANCEL) EndDialog(holder, id == IDOK ? 1 : 0);
    return;
  }
  Commands c(this, window);
  if (c.Controls(id, code) || c.Rez(id, code) || c.Color(id, code) || c.LensAndCrop(id, code)) return;
  // The last handler's answer is dropped, so an id that no handler knows is ignored.
  c.StabilizeAndOutput(id, code);
}
