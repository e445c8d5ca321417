// The JPEG quality and OpenEXR compression dialogs, driven through the
// dialog hook from the writers' EditSettings: what OK, Cancel and closing
// leave in the settings text and the remembered defaults.
#include "panels/stillsettings.h"

#include <gtk/gtk.h>

#include <string>

#include "core/base/globals.h"
#include "image/exr.h"
#include "image/jpeg.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"

namespace {

// Runs the JPEG and OpenEXR settings dialogs the way the movie writers do: EditSettings parses the
// settings text, opens the dialog through a function pointer and writes the result back. The modal
// driver plays the user, reading what the dialog shows before it types, chooses and presses a
// button. The last accepted values are kept in global defaults, so the fixture saves them before
// each test and puts them back afterwards, along with clearing the pointers.
class StillSettings : public ModalDialogTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterBoxer();
    RegisterSpinner();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    MainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(MainWindow, SW_SHOW);
    // The writers reach the dialogs only through these pointers, so they must be set before any
    // EditSettings call that should open one.
    RunJPEGQualityDialog = JPEGQualityDialog;
    RunEXRSettingsDialog = EXROutputDialog;
    savedQuality = JPEGQualityDefault;
    savedCompression = EXRCompressionDefault;
    savedLevel = EXRLevelDefault;
  }
  void TearDown() override {
    JPEGQualityDefault = savedQuality;
    EXRCompressionDefault = savedCompression;
    EXRLevelDefault = savedLevel;
    RunJPEGQualityDialog = nullptr;
    RunEXRSettingsDialog = nullptr;
    MainWindow = nullptr;
    ModalDialogTest::TearDown();
  }
  int savedQuality = 85, savedCompression = 1;
  double savedLevel = 45;
};

TEST_F(StillSettings, JpegQuality) {
  struct Case {
    const char* settings;
    double typed;  // into the spinner
    int button;    // IDOK, IDCANCEL or 0 for the close box
    const char* after;
    // Expected JPEGQualityDefault afterwards. Each case starts it at 85, so 85 means that nothing
    // was remembered.
    int remembered;
  } cases[] = {
      {"jpg: 70", 90.4, IDOK, "jpg: 90", 90},
      {"jpg: 70", 10, IDCANCEL, "jpg: 70", 85},
      {"none", 10, 0, "jpg: 100", 100},  // closing keeps the value shown
      {"jpg: 400", 400, IDOK, "jpg: 100", 100},
  };
  for (const auto& c : cases) {
    JPEGQualityDefault = 85;
    double shown = -1;
    ModalDriver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kJPEGQualityDialog);
      Spinner* s = SpinnerOf(GetDlgItem(dlg, kJPEGQualitySpinner));
      ASSERT_TRUE(s);
      // The value is taken before anything is typed, so the later check against 100 covers what
      // the dialog made of the text, as with the 400 in the last case.
      shown = s->value;
      // Only the OK cases type their number. The 90.4 of the first one ends up as the whole number
      // 90 in both the text and the default.
      if (c.button == IDOK) SpinnerSetValue(s, c.typed);
      if (c.button) SendMessage(dlg, WM_COMMAND, c.button, 0);
      else SendMessage(dlg, WM_CLOSE, 0, 0);
    };
    JPEGMovieOutput out;
    Str text(c.settings);
    out.EditSettings(MainWindow, &text);
    EXPECT_STREQ(text.Text(), c.after) << c.settings;
    EXPECT_EQ(JPEGQualityDefault, c.remembered) << c.settings;
    EXPECT_LE(shown, 100) << c.settings;  // clamped to the spinner's range
  }
}

TEST_F(StillSettings, ExrCompressionAndLevel) {
  int rows = -1, selected = -1;
  double level = -1;
  // The three readings come first, because the lines after them replace the selection and the
  // level. The text's PIZ entry is row 4 and its level of 800 shows as 500.
  ModalDriver() = [&](HWND dlg, int id) {
    EXPECT_EQ(id, kEXRSettingsDialog);
    rows = static_cast<int>(SendDlgItemMessage(dlg, kEXRCompressionList, CB_GETCOUNT, 0, 0));
    selected = static_cast<int>(SendDlgItemMessage(dlg, kEXRCompressionList, CB_GETCURSEL, 0, 0));
    level = SpinnerOf(GetDlgItem(dlg, kEXRLevelSpinner))->value;
    // Row 9 is the DWAB256 entry, and the same number is what EXRCompressionDefault keeps.
    SendDlgItemMessage(dlg, kEXRCompressionList, CB_SETCURSEL, 9, 0);
    SpinnerSetValue(SpinnerOf(GetDlgItem(dlg, kEXRLevelSpinner)), 12.5);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  EXRMovieOutput out;
  Str text("exr: <PIZ Wavelet>,800");
  out.EditSettings(MainWindow, &text);
  EXPECT_EQ(rows, kEXRCompressions);
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(level, 500);  // clamped
  EXPECT_STREQ(text.Text(), "exr: <DWAB256 Lossy>,12.5");
  EXPECT_EQ(EXRCompressionDefault, 9);
  EXPECT_EQ(EXRLevelDefault, 12.5);

  // Cancel leaves the text and the defaults.
  ModalDriver() = [&](HWND dlg, int) {
    // Another row is chosen before Cancel so that there is something to throw away. If it were
    // kept, the default would be 0 instead of 9.
    SendDlgItemMessage(dlg, kEXRCompressionList, CB_SETCURSEL, 0, 0);
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  Str kept("exr: <ZIP-block>,45");
  out.EditSettings(MainWindow, &kept);
  EXPECT_STREQ(kept.Text(), "exr: <ZIP-block>,45");
  EXPECT_EQ(EXRCompressionDefault, 9);
  // Without an owner window only the parse.
  Str quiet("exr: <None>,3");
  // The driver is still installed, but no dialog opens for it to answer. The writer takes
  // compression 0 from the text and leaves the text as it was.
  out.EditSettings(nullptr, &quiet);
  EXPECT_EQ(out.Compression(), 0);
  EXPECT_STREQ(quiet.Text(), "exr: <None>,3");
}

}  // namespace
