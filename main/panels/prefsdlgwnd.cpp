/*
 * Runs the preferences dialog: fills its controls from the preference store, turns messages into
 * edits of that store, and keeps or drops them when the dialog closes. PreferencesDlgProc offers
 * commands to the scrolling list (the GUIArea) first and hands what it does not take to OnCommand.
 * An edit made while the dialog is open is its own Begin/Accept step inside the bracket that
 * OnInit opens with DlgStart; OnOk closes it with DlgAccept, OnCancel with DlgCancel. The sensor
 * width, exporter and tooltip language wait in their controls until OnOk stores them.
 * ThePrefsDialogMemory carries state between handlers and from one opening to the next.
 */
#include "panels/prefsdlgwnd.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/base/localefree.h"
#include "core/dlgstr.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "image/readerpool.h"
#include "image/writerchoice.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/prefsapply.h"
#include "panels/prefsdlg.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "scene/shots/shotimages.h"
#include "script/scripthooks.h"
#include "script/tmscatalog.h"
#include "script/tmsdrive.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/filedlg.h"
#include "ui/panels/guiarea.h"
#include "ui/panels/redit.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

// The place, top row and colour row outlive the dialog. The others are per opening:
// OpenPreferences sets matchFno, OnInit clears calibrate, and OnDestroy zeroes the folder text
// selection.
PrefsDialogMemory ThePrefsDialogMemory;

namespace {

constexpr int kUserSource = WFSRC_USER;
// The timer's id, not its period; OnInit sets the period to 100 ms.
constexpr UINT kSelectionTimer = 170;
// Bits of the scene's viewFlags, rewritten together by ApplyToScene.
constexpr unsigned kViewShadows = 0x800, kViewTrails = 0x100;
// Sits after the last real tag, so its position equals kFolderTagCount; OnTag relies on that to
// tell it from a tag.
constexpr char kAddTag[] = "(Add filename tag)";
constexpr char kCaption[] = "Quillmere";

QilI* Scene() { return TheSceneInterface; }

void Refresh() {
  if (Scene()) UpdateAllViews(Scene(), 0);
}

GUIArea* Area(HWND dialog) { return GUIAreaOf(GetDlgItem(dialog, kPrefsList)); }

Boxer* Box(HWND dialog, int id) { return BoxerOf(GetDlgItem(dialog, id)); }

// Negative when nothing is selected, so callers check or clamp before using it as an index.
int Selection(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0));
}

void Select(HWND dialog, int id, int position) {
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, position, 0);
}

void AddItem(HWND dialog, int id, const char* text) {
  SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void SetText(HWND dialog, int id, const char* text) {
  const Str s(text ? text : "");
  SetDlgItemStr(dialog, id, &s);
}

// Empty when there is no preference store.
Str PrefText(int id) {
  Str s;
  if (TheWFPrefs) TheWFPrefs->GetString(&s, id);
  return s;
}

Spinner* WidthSpinner(HWND dialog) { return SpinnerOf(GetDlgItem(dialog, kPrefsPlateWidth)); }

// Choice 1 is "in" because SetUpWidth adds "mm" first. Without the button the answer is
// millimetres.
bool UnitsShowInches(HWND dialog) {
  Butt* b = ButtOf(GetDlgItem(dialog, kPrefsUnits));
  return b && b->choice == 1;
}

// Reduced to 0 or 1 so it can be compared with a stored flag; a third, undetermined state counts
// as 0.
int Checked(HWND dialog, int id) {
  return SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The list

void SelectSectionOfTop(HWND dialog) {
  GUIArea* area = Area(dialog);
  if (!area) return;
  // Group numbers serve as positions in the section list, which holds because FillSections adds
  // one entry per group in row order.
  const int page = area->GroupOf(area->firstRow);
  if (page >= 0) Select(dialog, kPrefsSections, page);
}

// Scrolling done by this dialog goes through here so the section list follows the top row. The
// scroll comes first, since the section is worked out from firstRow after the move.
void ScrollList(HWND dialog, int first) {
  GUIArea* area = Area(dialog);
  if (!area) return;
  area->ScrollTo(first);
  SelectSectionOfTop(dialog);
}

void FillSections(HWND dialog) {
  GUIArea* area = Area(dialog);
  SendDlgItemMessage(dialog, kPrefsSections, CB_RESETCONTENT, 0, 0);
  if (!area || area->rows.empty()) return;
  // Row 0 is taken as the start of the first group; NextGroup gives the start of the following one
  // and a negative row after the last, which ends the loop.
  for (int row = 0; row >= 0; row = area->NextGroup(row)) {
    Str name;
    area->GetGroupName(row, &name);
    AddItem(dialog, kPrefsSections, name.Text());
  }
  Select(dialog, kPrefsSections, 0);
}

void Search(HWND dialog, int direction) {
  GUIArea* area = Area(dialog);
  if (!area) return;
  Str text;
  GetDlgItemStr(dialog, kPrefsSearchText, &text);
  // The search starts from the row now at the top, so repeating it steps through the matches in
  // the given direction.
  const int found = area->Find(text.Text(), area->firstRow, direction);
  if (found >= 0) {
    ScrollList(dialog, found);
  } else if (!text.IsEmpty()) {
    // The list stays where it was, which alone looks like a search not run.
    Str note;
    note.Printf("No preference has \"%s\" in its name or description.", text.Text());
    MessageBox(dialog, note.Text(), "Preferences", MB_OK | MB_ICONASTERISK);
  }
}

// Moves by the number of visible rows, but at least one, so a very small list still scrolls. From
// row 5 with 12 rows visible, paging up gives 5 - 12 = -7, held at 0.
void Page(HWND dialog, int direction) {
  GUIArea* area = Area(dialog);
  if (!area) return;
  ScrollList(dialog,
             std::max(0, area->firstRow + direction * std::max(1, area->VisibleRowCount())));
}

// One row per message however large the delta: 120 and 240 both move up one row. Only the sign
// counts, positive being up.
void Wheel(HWND dialog, int delta) {
  GUIArea* area = Area(dialog);
  if (!area || delta == 0) return;
  ScrollList(dialog, std::max(0, area->firstRow + (delta > 0 ? -1 : 1)));
}

// ---------------------------------------------------------------------------
// Colours

int ColourNumber(int row) {
  // A row outside the table, such as -1 for no selection, falls back to the first colour.
  return row >= 0 && row < kColorTableRows ? kColorTable[row].number : kColorTable[0].number;
}

void ShowSwatch(HWND dialog, int row) {
  SetSwatchColor(GetDlgItem(dialog, kPrefsSwatch),
                 static_cast<COLORREF>(TheWFPrefs->GetColor(PREF_COLOR, ColourNumber(row))));
}

// Shows where a colour is used by drawing the views with it white, black and white again, then as
// stored. The flash colours are set between Begin and Cancel, so no edit is kept. It sleeps 250 ms
// three times, and the dialog handles no messages during those 0.75 seconds.
void FlashColour(int colour) {
  QilI* scene = Scene();
  if (!scene) return;
  const int kFlash[3] = {0xFFFFFF, 0, 0xFFFFFF};
  for (int i = 0; i < 3; ++i) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(kFlash[i], PREF_COLOR, colour);
    // The brush kept for this colour must go before the redraw, or the views would paint with the
    // previous one.
    ReleasePrefBrush(colour);
    UpdateAllViews(scene, 0);
    // The stored value is back as soon as the views have been updated; what they drew stays on
    // screen through the sleep.
    TheWFPrefs->Cancel();
    // Passes 0 and 1 leave their brush to the next pass, which releases it. The last has no
    // successor, so it is released here for the final update to use the stored colour.
    if (i == 2) ReleasePrefBrush(colour);
    usleep(250 * 1000);
  }
  UpdateAllViews(scene, 0);
}

// The list keeps a copy of each colour as item data, given by FillColours, so it has to be updated
// along with the preference. The list position doubles as the row of kColorTable.
void SetColourEntry(HWND dialog, int row) {
  if (Boxer* b = Box(dialog, kPrefsColourList))
    Boxer::SetItemData(b, row, TheWFPrefs->GetColor(PREF_COLOR, ColourNumber(row)));
}

// Code 0 stores the colour now in the swatch; other codes put back factory colours, for the
// selected row or, with Shift held, for the whole table. Either way the result is one undo step.
void OnSwatch(HWND dialog, int code) {
  const int row = std::max(0, Selection(dialog, kPrefsColourList));
  HWND swatch = GetDlgItem(dialog, kPrefsSwatch);
  if (code == 0) {
    const int colour = ColourNumber(row);
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(static_cast<int>(GetSwatchColor(swatch)), PREF_COLOR, colour);
    SetColourEntry(dialog, row);
    TheWFPStore->Accept("Set Color");
    ReleasePrefBrush(colour);
  } else {
    // GetKeyState is negative while the key is down.
    const bool all = GetKeyState(VK_SHIFT) < 0;
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    // The bounds cover the whole table or just one row: with row 7 selected and no Shift, r runs
    // from 7 to below 8.
    for (int r = all ? 0 : row; r < (all ? kColorTableRows : row + 1); ++r) {
      TheWFPrefs->SetColor(kColorTable[r].factory, PREF_COLOR, kColorTable[r].number);
      SetColourEntry(dialog, r);
    }
    TheWFPStore->Accept(all ? "Reset all colors" : "Reset one color");
    for (int r = all ? 0 : row; r < (all ? kColorTableRows : row + 1); ++r)
      ReleasePrefBrush(kColorTable[r].number);
    // The swatch shows the selected row even when all were reset.
    SetSwatchColor(swatch, static_cast<COLORREF>(kColorTable[row].factory));
  }
  // The list and swatch live in the dialog, so it is redrawn too. Without a scene there are no
  // views to update and the main window is redrawn directly.
  InvalidateRect(dialog, nullptr, TRUE);
  if (Scene())
    UpdateAllViews(Scene(), 0);
  else if (MainWindow)
    InvalidateRect(MainWindow, nullptr, TRUE);
}

// ---------------------------------------------------------------------------
// Folder presets

WFPreset* Folders() { return TheWFPStore ? TheWFPStore->GetFolderPrefs(kUserSource) : nullptr; }

// An empty name means no preset is selected, and the handlers below then change nothing.
Str SelectedFolderName(HWND dialog) {
  Str name;
  const int sel = Selection(dialog, kPrefsFolderList);
  if (sel >= 0) GetComboItemStr(dialog, kPrefsFolderList, sel, &name);
  return name;
}

// Clears the field when there is no preset or no selected name, rather than leaving another
// preset's text there.
void ShowFolderText(HWND dialog) {
  const Str name = SelectedFolderName(dialog);
  Str text;
  if (WFPreset* f = Folders(); f && !name.IsEmpty()) f->GetStr(name.Text(), &text);
  if (REdit* r = REditOf(GetDlgItem(dialog, kPrefsFolderText))) REdit::SetText(r, text.Text());
}

void ShowFolderPath(HWND dialog, const char* text) {
  if (REdit* r = REditOf(GetDlgItem(dialog, kPrefsFolderText))) REdit::SetText(r, text);
}

void FillFolders(HWND dialog) {
  SendDlgItemMessage(dialog, kPrefsFolderList, CB_RESETCONTENT, 0, 0);
  WFPreset* f = Folders();
  int image = -1;
  for (int i = 0; f && i < f->ValueCount(); ++i) {
    const char* name = f->Value(i)->name ? f->Value(i)->name : "";
    AddItem(dialog, kPrefsFolderList, name);
    // The first value named "Image" is the one selected at opening. Its index can be used as the
    // list position because an entry is added for each value, even one without a name.
    if (image < 0 && std::strcmp(name, "Image") == 0) image = i;
  }
  // With no such value nothing is selected and the text field is left as it is.
  if (image < 0) return;
  Select(dialog, kPrefsFolderList, image);
  ShowFolderText(dialog);
}

void OnBrowse(HWND dialog) {
  const Str name = SelectedFolderName(dialog);
  if (name.IsEmpty()) return;
  Str shown;
  // The field changes only when the path was stored, so a cancel or a locked preset leaves the old
  // text showing.
  if (BrowseFolderPref(dialog, Folders(), name.Text(), &shown))
    ShowFolderPath(dialog, shown.Text());
}

void OnClear(HWND dialog) {
  const Str name = SelectedFolderName(dialog);
  if (!name.IsEmpty() && StoreFolderPref(Folders(), name.Text(), "", "Clear folder"))
    ShowFolderPath(dialog, "");
}

void OnTag(HWND dialog) {
  const int tag = Selection(dialog, kPrefsTagList);
  // The list goes back to its prompt at once, after the choice has been read, so the same tag can
  // be picked twice running.
  Select(dialog, kPrefsTagList, kFolderTagCount);
  const Str name = SelectedFolderName(dialog);
  // Choosing the prompt itself gives position kFolderTagCount, which is refused here.
  if (name.IsEmpty() || tag < 0 || tag >= kFolderTagCount) return;
  PrefsDialogMemory& m = ThePrefsDialogMemory;
  Str shown;
  if (AddTagToFolderPref(Folders(), name.Text(), tag, &m.selStart, &m.selEnd, &shown))
    ShowFolderPath(dialog, shown.Text());
}

void OnFolderTyping(HWND dialog) {
  const Str name = SelectedFolderName(dialog);
  if (name.IsEmpty()) return;
  Str text;
  GetDlgItemStr(dialog, kPrefsFolderText, &text);
  TypeFolderPref(Folders(), name.Text(), text.Text());
}

// Called by the timer to keep the field's latest selection for OnTag, which inserts the tag there.
// If the field gives no answer, start stays -1 and the earlier selection is kept.
void RememberFolderSelection(HWND dialog) {
  int32_t start = -1, end = -1;
  SendDlgItemMessage(dialog, kPrefsFolderText, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
  if (start < 0) return;
  ThePrefsDialogMemory.selStart = start;
  ThePrefsDialogMemory.selEnd = end;
}

// ---------------------------------------------------------------------------
// Sensor width, sound

void OnUnits(HWND dialog) {
  // Read before the new scaling is stored, since the conversion needs both.
  const double oldUnits = PrefDouble(kPrefPlateUnits);
  const double newUnits = PlateUnitScaling(UnitsShowInches(dialog));
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(kPrefPlateUnits, newUnits);
  // Only the shown number changes here: 50.8 in millimetres becomes 50.8 / 25.4 = 2 in inches. The
  // width preference itself is written by OnOk.
  if (Spinner* s = WidthSpinner(dialog))
    SpinnerSetValue(s, RescalePlateWidth(s->value, oldUnits, newUnits));
  TheWFPStore->Accept("Set units");
}

void OnSound(HWND dialog) {
  const Str current = PrefText(kPrefDoneSound);
  Str path;
  // A stored name without any slash belongs to the support folder, so the file dialog is started
  // there; a name with a slash is used as it stands.
  if (!std::strchr(current.Text(), '/') && !std::strchr(current.Text(), '\\')) {
    path.Set(SupportFolder ? SupportFolder : "");
    path.Append("/");
  }
  path.Append(current.Text());
  // Pairs of description and patterns, each ended by a zero, with an extra zero closing the list.
  static const char kFilter[] = "Sound Files\0*.wav;*.aif;*.aiff;*.ogg;*.oga;*.flac;*.mp3\0\0";
  if (!RunFileDialogStr(0, &path, 4096, kFilter, "Calculation-complete sound file", dialog, -1))
    return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(path.Text(), kPrefDoneSound);
  TheWFPStore->Accept("Solve complete sound");
  Str shown;
  // The full path is stored but only the bare name shown: "/snd/ding.wav" appears as "ding".
  SoundBaseName(path.Text(), &shown);
  SetText(dialog, kPrefsSound, shown.Text());
}

// ---------------------------------------------------------------------------
// Action buttons of the list

// The writer of the extension edits the settings text a preference holds.
// `missing`: what to say when there is no such writer or it has no settings
// (null: say nothing).
void EditWriterSettings(HWND dialog, const char* extension, int settingsPref, const char* label,
                        const char* missing) {
  // The writer exists only to run its settings dialog. It is owned here and deleted on both ways
  // out.
  BaseMovieOutput* writer = CreateMovieOutput(extension);
  // With a null `missing` HasSettings is not asked, so the writer is given its chance to edit
  // anyway.
  if (!writer || (missing && !writer->HasSettings())) {
    delete writer;
    if (missing) MessageBox(dialog, missing, kCaption, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  Str settings = PrefText(settingsPref);
  writer->EditSettings(dialog, &settings);
  delete writer;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(settings.Text(), settingsPref);
  TheWFPStore->Accept(label);
  if (GUIArea* area = Area(dialog)) area->UpdateControls(-1);
}

// Only records the wish; OnOk starts the calibration. Both the message and AskSaveScene must be
// agreed to. If the dialog is then cancelled the flag goes unread, and OnInit clears it at the
// next opening.
void AskCalibration(HWND dialog) {
  QilI* scene = Scene();
  if (!scene) return;
  Str text("Calibration will begin as soon as you close the overall Preferences Settings dialog. ");
  if (scene->unsavedChanges)
    text.Append("You'll be asked to save your file before then; we recommend doing that.");
  if (MessageBox(dialog, text.Text(), kCaption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  if (AskSaveScene(scene)) ThePrefsDialogMemory.calibrate = 1;
}

// The numbers arrive in wParam of WMU_AREA_BUTTON from buttons in the list, so they must agree
// with the ones used there.
void OnAction(HWND dialog, int action) {
  switch (action) {
    case 0:
      SetSceneAsPreferences(0);
      break;
    case 1:
      RemoveViewStatePreferences();
      break;
    case 2:
      if (Scene() && PrefInt(kPrefVucacheMode) != 0) SetSceneToPreferences(Scene());
      break;
    case 3:
      SetSceneAsPreferences(1);
      break;
    case 4:
      AskCalibration(dialog);
      break;
    case 5:
      EditWriterSettings(dialog, "exr", kPrefExrSettings, "Set EXR UVMap compression settings",
                         nullptr);
      break;
    case 6:
      EditWriterSettings(dialog, "sgi", kPrefSgiSettings, "SGI/RGB UVMap compression settings",
                         nullptr);
      break;
    case 7:
      EditWriterSettings(dialog, "tif", kPrefTifSettings, "TIFF UVMap compression settings",
                         nullptr);
      break;
    // Here and in the next case the extension is itself a preference and may name no writer, which
    // is why a message is given. The three cases above use fixed extensions and stay silent.
    case 8:
      EditWriterSettings(
          dialog, PrefText(kPrefSaveSeqExt), kPrefSaveSeqCompression,
          "Save Sequence compression settings",
          "No settings for this file type, or not a valid output file extension. Be sure to select "
          "a default save sequence file extension first.");
      break;
    case 9:
      EditWriterSettings(
          dialog, PrefText(kPrefRenderExt), kPrefRenderCompression,
          "Preview movie compression settings",
          "No settings for this file type, or not a valid output file extension. Be sure to select "
          "a default render file extension first.");
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Opening

void FillColours(HWND dialog) {
  Boxer* b = Box(dialog, kPrefsColourList);
  if (!b) return;
  Boxer::ResetContent(b);
  for (const ColorTableRow& row : kColorTable)
    Boxer::AddString(b, row.name, TheWFPrefs->GetColor(PREF_COLOR, row.number));
  // Clamped so that the remembered row is always a valid row of the table.
  Select(dialog, kPrefsColourList,
         std::clamp(ThePrefsDialogMemory.colourRow, 0, kColorTableRows - 1));
}

// Selects the first exporter whose title equals the stored one.
void FillExporters(HWND dialog) {
  const Str chosen = PrefText(kPrefDefaultExport);
  int selected = -1;
  for (int i = 0; i < ExporterList.Count(); ++i) {
    AddItem(dialog, kPrefsExportList, ExporterList[i]->title.Text());
    if (selected < 0 && !chosen.IsEmpty() && ExporterList[i]->title == chosen) selected = i;
  }
  // "None" follows the exporters, so its position is their count: with 12 exporters it is 12. It
  // is also selected when the stored title is empty or no longer offered.
  AddItem(dialog, kPrefsExportList, "None");
  Select(dialog, kPrefsExportList, selected >= 0 ? selected : ExporterList.Count());
}

// English is position 0 and language file i is position i + 1. A match is therefore at least 1,
// which lets a `selected` of 0 mean both "not found yet" and English.
void FillLanguages(HWND dialog) {
  const Str language = PrefText(kPrefTtLanguage);
  AddItem(dialog, kPrefsLanguage, "English");
  int selected = 0;
  const Tab<LanguageFile*>& files = ToolTipLanguageFiles();
  for (int i = 0; i < files.Count(); ++i) {
    AddItem(dialog, kPrefsLanguage, files[i]->title.Text());
    if (!selected && !language.IsEmpty() &&
        AsciiCaseCompare(files[i]->title.Text(), language.Text()) == 0)
      selected = i + 1;
  }
  Select(dialog, kPrefsLanguage, selected);
  SendDlgItemMessage(dialog, kPrefsTtMenus, BM_SETCHECK,
                     PrefInt(kPrefTtMenus) ? BST_CHECKED : BST_UNCHECKED, 0);
  SendDlgItemMessage(dialog, kPrefsTtScripts, BM_SETCHECK,
                     PrefInt(kPrefTtScripts) ? BST_CHECKED : BST_UNCHECKED, 0);
  SendDlgItemMessage(dialog, kPrefsTtDialogs, BM_SETCHECK,
                     PrefInt(kPrefTtDialogs) ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The limits are the same numbers in either unit and match the range the conversion helpers clamp
// to.
void SetUpWidth(HWND dialog) {
  if (Spinner* s = WidthSpinner(dialog)) {
    s->kind = 0;
    s->minimum = s->softMinimum = 0.01;
    s->maximum = s->softMaximum = 5000;
    s->step = 0.001;
    SpinnerSetValue(s, PlateWidthInUnits(PrefDouble(kPrefPlateWidth), PrefDouble(kPrefPlateUnits)));
  }
  if (Butt* b = ButtOf(GetDlgItem(dialog, kPrefsUnits))) {
    Butt::ClearChoices(b);
    Butt::AddTextChoice(b, "mm");
    Butt::AddTextChoice(b, "in");
    // The scaling is 25.4 for inches and 1 for millimetres, so 10 separates them.
    b->choice = PrefDouble(kPrefPlateUnits) > 10 ? 1 : 0;
    InvalidateRect(b->window, nullptr, TRUE);
  }
}

void OnInit(HWND dialog, LPARAM param) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, param);
  AdjustDialogOnOpen(dialog, kPreferencesDialog);
  PrefsDialogMemory& m = ThePrefsDialogMemory;
  // A request left from an opening that was cancelled must not start a calibration now.
  m.calibrate = 0;
  FillColours(dialog);
  FillExporters(dialog);
  HWND swatch = GetDlgItem(dialog, kPrefsSwatch);
  SetSwatchChooserOwner(swatch, MainWindow);
  ShowSwatch(dialog, m.colourRow);
  SetUpWidth(dialog);
  FillFolders(dialog);
  // Added in table order, so a list position is an index into kFolderTags; the prompt goes last
  // and starts out selected.
  for (const FolderTag& t : kFolderTags) AddItem(dialog, kPrefsTagList, t.description);
  AddItem(dialog, kPrefsTagList, kAddTag);
  Select(dialog, kPrefsTagList, kFolderTagCount);
  Str sound;
  SoundBaseName(PrefText(kPrefDoneSound).Text(), &sound);
  SetText(dialog, kPrefsSound, sound.Text());
  FillLanguages(dialog);
  if (GUIArea* area = Area(dialog)) {
    int count = 0;
    const GuiRow* rows = PreferenceRows(&count);
    area->BindPresets(TheWFPrefs, rows, count, nullptr, 0);
    area->UpdateControls(-1);
  }
  // Needs the rows bound just above; with none, the section list would stay empty.
  FillSections(dialog);
  // Comes after FillSections, which selects the first section, so that the section shown ends up
  // matching the restored top row.
  ScrollList(dialog, m.topRow);
  // Both being 0 stands for no remembered place, and the dialog then stays where it opened.
  if (m.left != 0 || m.top != 0)
    SetWindowPos(dialog, nullptr, m.left, m.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Opened after the controls are filled; from here on OnOk or OnCancel must close the bracket.
  TheWFPStore->DlgStart(WFP_BEGIN_TAG);
  SetTimer(dialog, kSelectionTimer, 100, nullptr);
  CreateDialogToolTips(Scene(), kPrefsTips, dialog, 0);
  UIEventNotes::Post(kPreferencesDialog, dialog, 4);
}

// ---------------------------------------------------------------------------
// OK

void StoreLanguage(HWND dialog) {
  // Runs inside the Begin that OnOk has made, so it has none of its own and its changes join that
  // step.
  Str language;
  if (Boxer* b = Box(dialog, kPrefsLanguage)) Boxer::GetSelText(b, &language);
  // English is stored as an empty string, which FillLanguages turns back into position 0.
  if (language == "English") language.Empty();
  bool changed = false;
  if (language != PrefText(kPrefTtLanguage)) {
    TheWFPrefs->SetString(language.Text(), kPrefTtLanguage);
    changed = true;
  }
  const struct {
    int control, pref;
  } kChecks[] = {{kPrefsTtMenus, kPrefTtMenus},
                 {kPrefsTtScripts, kPrefTtScripts},
                 {kPrefsTtDialogs, kPrefTtDialogs}};
  for (const auto& c : kChecks) {
    const int on = Checked(dialog, c.control);
    // The stored value is reduced to 0 or 1 first, so a stored 2 with the box checked is no
    // change.
    if (on == (PrefInt(c.pref) ? 1 : 0)) continue;
    TheWFPrefs->SetInt(on, c.pref);
    changed = true;
  }
  // One notice, however many of the four settings changed.
  if (changed)
    MessageBox(dialog,
               "Language changes will not take effect until the next time Quillmere starts. ",
               kCaption, MB_OK | MB_ICONINFORMATION);
}

// Images are closed and the pooled readers flushed before the new depth takes effect, so nothing
// loaded under the old setting is carried over; the shots are then synced again and redrawn.
void ReloadImages(QilI* scene, int eightBit) {
  for (int shot = 0; shot < scene->GetSafeCount(A_SHOT); ++shot)
    if (ShotImages* images = scene->GetShotImages(shot)) images->Close();
  ReaderPool::Flush();
  TheHotPrefs.diskCache8Bit = eightBit;
  scene->ResyncShots();
  UpdateAllViews(scene, 0);
}

// Asks only when the preference differs from its value at opening, a valid shot is active and that
// shot disagrees with it. The change is an undo step of the scene, apart from the preference
// steps.
void MatchFrameNumbers(HWND dialog, QilI* scene) {
  const int wanted = PrefInt(kPrefMatchFrameNumbers);
  if (wanted == ThePrefsDialogMemory.matchFno) return;
  const int shot = scene->activeShot;
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  if (scene->GetInt(A_SHOT, shot, ShotF::MatchFrameNumbers) == wanted) return;
  if (MessageBox(dialog,
                 "The Match Frame Numbers setting is different than this shot's setting. Update "
                 "the scene to match?",
                 "Update the current scene's Match Frames setting?",
                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(wanted, A_SHOT, shot, ShotF::MatchFrameNumbers);
  // Done before Accept so that the offset belongs to the same step as the setting it depends on.
  scene->UpdateFrameUIOffset(shot);
  scene->Accept("Update match frame numbers");
  UpdateAllViews(scene, 0);
}

void ApplyToScene(HWND dialog, QilI* scene) {
  scene->oglCamera = PrefInt(kPrefOglCam);
  scene->ogl3d = PrefInt(kPrefOgl3d);
  scene->swRender = PrefInt(kPrefSwRender);
  // Both bits are cleared and then set as preferred, leaving the others alone. Flags 0x901 with
  // shadows on and trails off become 0x001 | 0x800 = 0x801.
  scene->viewFlags = (scene->viewFlags & ~(kViewShadows | kViewTrails)) |
                     (PrefInt(kPrefShadows) ? kViewShadows : 0) |
                     (PrefInt(kPrefShowTrails) ? kViewTrails : 0);
  const int eightBit = PrefInt(kPrefDiskCache8Bit);
  // Reloading closes every shot's images, so it is done only for a real change.
  if (eightBit != TheHotPrefs.diskCache8Bit) ReloadImages(scene, eightBit);
  MatchFrameNumbers(dialog, scene);
}

// The order matters: the waiting controls are stored and the step accepted, then the dialog's
// bracket is closed, and only then do the scene and the program take up the new values. The file
// is written after that, and the dialog ends last.
void OnOk(HWND dialog) {
  PrefsDialogMemory& m = ThePrefsDialogMemory;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  m.colourRow = std::max(0, Selection(dialog, kPrefsColourList));
  // Turns the shown width back into millimetres: 1.5 in inches is stored as 1.5 * 25.4 = 38.1. The
  // scaling is current because OnUnits stores it at each change.
  if (Spinner* s = WidthSpinner(dialog))
    TheWFPrefs->SetDouble(kPrefPlateWidth, s->value * PrefDouble(kPrefPlateUnits));
  Str exporter;
  if (Boxer* b = Box(dialog, kPrefsExportList)) Boxer::GetSelText(b, &exporter);
  // The text of the selected entry is stored, so choosing no exporter stores "None".
  TheWFPrefs->SetString(exporter.Text(), kPrefDefaultExport);
  StoreLanguage(dialog);
  UpdateGLColorTable();
  TheWFPStore->Accept("Change Preferences");
  TheWFPStore->DlgAccept("Change some preferences", WFP_BEGIN_TAG);
  if (QilI* scene = Scene()) ApplyToScene(dialog, scene);
  ApplyPreferences();
  // Kept and applied either way; a save that failed is said, or the
  // changes would quietly be gone at the next start.
  Str error;
  if (!TheWFPStore->SaveSource(kUserSource, &error)) {
    Str text("The preferences could not be saved: ");
    text.AppendStr(error);
    MessageBox(dialog, text.Text(), kCaption, MB_OK | MB_ICONEXCLAMATION);
  }
  if (m.calibrate && Scene()) RunNamedTool(Scene(), "Solver Calibration");
  EndDialog(dialog, 1);
}

void OnCancel(HWND dialog) {
  TheWFPStore->DlgCancel(WFP_BEGIN_TAG);
  EndDialog(dialog, 2);
}

// Finds the exporter by its title and runs it as a menu command, numbered 52000 plus its place in
// the list: index 3 gives 52003. The dialog is disabled meanwhile so it cannot be used while the
// command runs.
void RunPrefsExporter(HWND dialog) {
  QilI* scene = Scene();
  if (!scene) return;
  for (int i = 0; i < ExporterList.Count(); ++i) {
    if (ExporterList[i]->title != "Preferences as Script") continue;
    EnableWindow(dialog, FALSE);
    RunScriptMenuCommand(scene, 52000 + i);
    EnableWindow(dialog, TRUE);
    return;
  }
}

// The commands the list did not take.
void OnCommand(HWND dialog, int id, int code) {
  const bool changed = code == CBN_SELCHANGE;
  switch (id) {
    case kPrefsOk:
      // With the focus in the search field, Enter arrives as the OK command; it then searches
      // instead of closing the dialog.
      if (GetFocus() == GetDlgItem(dialog, kPrefsSearchText))
        Search(dialog, 1);
      else
        OnOk(dialog);
      break;
    case kPrefsCancel:
      OnCancel(dialog);
      break;
    case kPrefsColourList:
      if (!changed) break;
      // The flash finishes before the swatch changes to the newly selected colour.
      FlashColour(ColourNumber(Selection(dialog, kPrefsColourList)));
      ShowSwatch(dialog, Selection(dialog, kPrefsColourList));
      break;
    case kPrefsSwatch:
      OnSwatch(dialog, code);
      break;
    case kPrefsFolderList:
      if (changed) ShowFolderText(dialog);
      break;
    case kPrefsBrowse:
      OnBrowse(dialog);
      break;
    case kPrefsClear:
      OnClear(dialog);
      break;
    case kPrefsUnits:
      OnUnits(dialog);
      break;
    case kPrefsSound:
      OnSound(dialog);
      break;
    case kPrefsSections:
      if (changed)
        if (GUIArea* area = Area(dialog))
          ScrollList(dialog, std::max(0, area->GroupStart(Selection(dialog, kPrefsSections))));
      break;
    case kPrefsPageUp:
      Page(dialog, -1);
      break;
    case kPrefsPageDown:
      Page(dialog, 1);
      break;
    case kPrefsSearch:
      // Code 1 searches backwards, any other code forwards.
      Search(dialog, code == 1 ? -1 : 1);
      break;
    case kPrefsSave:
      RunPrefsExporter(dialog);
      break;
    case kPrefsTagList:
      if (changed) OnTag(dialog);
      break;
    default:
      break;
  }
}

void OnDestroy(HWND dialog) {
  PrefsDialogMemory& m = ThePrefsDialogMemory;
  // These offsets refer to the text of the field now going away.
  m.selStart = m.selEnd = 0;
  KillTimer(dialog, kSelectionTimer);
  UIEventNotes::Post(kPreferencesDialog, dialog, 5);
  RECT r{};
  // Kept in screen coordinates, as OnInit hands them to SetWindowPos.
  if (GetWindowRect(dialog, &r)) m.left = r.left, m.top = r.top;
  // WM_DESTROY reaches a parent before its children are destroyed, so the list can still be read.
  if (GUIArea* area = Area(dialog)) m.topRow = area->firstRow;
}

}  // namespace

namespace {

// One row per row of the preference table, in the layout engine's form;
// filled at the first call (static initialisation included), so the table
// and the translations keyed by it keep one address.
GuiRow* PreferenceRowStore() {
  static GuiRow rows[kPreferenceTableRows];
  static bool filled = false;
  if (!filled) {
    filled = true;
    for (int i = 0; i < kPreferenceTableRows; ++i) {
      const PrefTableRow& p = kPrefTable[i];
      // The preference id is the first element of the path, where PreferenceRows looks for it; the
      // other three are filled with -1.
      rows[i] = GuiRow{0,       p.kind,        {p.id, -1, -1, -1}, p.key,  p.name,
                       p.range, p.defaultText, p.tooltip,          p.group};
    }
  }
  return rows;
}

// Building this at static initialisation fills the rows before the processor count is known, hence
// the later step in PreferenceRows.
GuiTable gPrefsGuiTable("prefsGUI", PreferenceRowStore(), kPreferenceTableRows);

}  // namespace

const GuiRow* PreferenceRows(int* count) {
  GuiRow* rows = PreferenceRowStore();
  // The processor count is known once start-up has run; the choices are
  // made then, once.
  static Str threads;
  // Ends once `threads` has text, so later calls skip the work and the string is never rebuilt.
  for (int i = 0; i < kPreferenceTableRows && threads.IsEmpty(); ++i) {
    if (rows[i].path[0] != kPrefThreads || std::strchr(rows[i].spec, '(')) continue;
    // A count of 0 or less is taken as 1. For 8 processors the choices read "Disable|Enable
    // (8)|Single|Half (4)|More (12)".
    FormatThreadChoices(NumProcessors > 0 ? NumProcessors : 1, &threads);
    // The row keeps a bare pointer into `threads`, so that string must stay static and unchanged
    // from here on.
    rows[i].spec = threads.Text();
  }
  *count = kPreferenceTableRows;
  return rows;
}

void OpenPreferences(HWND parent) {
  int count = 0;
  PreferenceRows(&count);
  // Noted before the dialog can edit it, so MatchFrameNumbers can tell whether the user changed
  // it.
  ThePrefsDialogMemory.matchFno = PrefInt(kPrefMatchFrameNumbers);
  // Modal: returns after EndDialog. The result, 1 for OK and 2 for Cancel, is not used.
  DialogBoxParam(AppInstance, kPreferencesDialog, parent, PreferencesDlgProc, 0);
}

INT_PTR PreferencesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR answer = 0;
  // Colour messages are answered before anything else, except at WM_INITDIALOG, which must reach
  // OnInit.
  if (msg != WM_INITDIALOG && HandlePrefColourMessage(dialog, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog, lParam);
      return 1;
    case WM_COMMAND: {
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      GUIArea* area = Area(dialog);
      // The list sees each command first; one it takes may have changed a preference, so the views
      // are refreshed and OnCommand is skipped.
      if (area && area->OnCommand(wParam, lParam)) {
        Refresh();
        return 1;
      }
      OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 1;
    }
    case kREditChanged:
      // The folder field is the dialog's own; text changes in other fields belong to the list.
      if (static_cast<int>(wParam) == kPrefsFolderText)
        OnFolderTyping(dialog);
      else if (GUIArea* area = Area(dialog))
        area->OnEditText(wParam, lParam);
      return 1;
    case WMU_SPINNERNOTIFY:
      // Nothing is stored while the width is being spun; OnOk reads the final value from the
      // spinner.
      if (static_cast<int>(LOWORD(wParam)) == kPrefsPlateWidth) return 1;
      if (GUIArea* area = Area(dialog)) area->OnSpinner(wParam, lParam);
      Refresh();
      return 1;
    case WMU_AREA_BUTTON:
      OnAction(dialog, static_cast<int>(wParam));
      return 1;
    case WMU_AREA_RBUTTON:
      return 1;
    case WM_MOUSEWHEEL: {
      int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      // The reversal applies to this message only; WMU_WHEEL below uses its delta as it comes.
      if (PrefInt(kPrefReverseWheel)) delta = -delta;
      Wheel(dialog, delta);
      return 1;
    }
    case WMU_WHEEL:
      Wheel(dialog, GET_WHEEL_DELTA_WPARAM(wParam));
      return 1;
    case WM_TIMER:
      if (wParam == kSelectionTimer) RememberFolderSelection(dialog);
      return 1;
    case WM_DESTROY:
      OnDestroy(dialog);
      return 0;
    default:
      return 0;
  }
}
