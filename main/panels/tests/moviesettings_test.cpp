// The movie settings dialog, driven through the dialog hook: the codec list
// of each container, the spinners each codec uses, and what OK, Cancel and
// closing leave in the output and its settings text.
#include "panels/moviesettings.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "core/base/globals.h"
#include "image/qtmovieout.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/uieventnotes.h"

namespace {

// Picks a row as a user would. CB_SETCURSEL sends no notice to the dialog, so the change notice is
// sent by hand; without it the spinners would not follow the codec.
void SelectRow(HWND dlg, int list, int row) {
  SendDlgItemMessage(dlg, list, CB_SETCURSEL, row, 0);
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, list)));
}

// EditSettings runs the dialog modally, so each test sets ModalDriver first; it is called while
// the dialog is open and must close it for EditSettings to return. The last-used settings, the
// main window and the dialog function are globals, set afresh for each test.
class MovieSettings : public ModalDialogTest {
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
    saved = LastQTMovieSettings;
    // Starts from the defaults, whose codec is h264, so that a change to the last-used settings
    // can be told apart.
    LastQTMovieSettings = QTMovieSettings();
    // EditSettings reaches the dialog through this pointer.
    RunQTMovieSettingsDialog = RunMovieSettingsDialog;
  }
  void TearDown() override {
    LastQTMovieSettings = saved;
    MainWindow = nullptr;
    ModalDialogTest::TearDown();
  }
  QTMovieSettings saved;
};

TEST_F(MovieSettings, ListsAndSpinnersFollowTheCodec) {
  for (int mp4 : {0, 1}) {
    QTMovieOutput out(mp4);
    // The text holds the codec, then quality, bit rate and colour space.
    Str text("qtmov: <hevc>,40,2500,3");
    int rows = -1, selected = -1, colour = -1;
    // These start out opposite to the values expected below, so the test fails if the driver does
    // not run.
    bool qualityOn = true, bitRateOn = false, jpegQualityOn = false, jpegBitRateOn = true;
    double quality = -1;
    ModalDriver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kMovieSettingsDialog);
      rows = static_cast<int>(SendDlgItemMessage(dlg, kMovieCodecList, CB_GETCOUNT, 0, 0));
      selected = static_cast<int>(SendDlgItemMessage(dlg, kMovieCodecList, CB_GETCURSEL, 0, 0));
      colour = static_cast<int>(SendDlgItemMessage(dlg, kMovieColourList, CB_GETCURSEL, 0, 0));
      qualityOn = IsWindowEnabled(GetDlgItem(dlg, kMovieQuality));
      bitRateOn = IsWindowEnabled(GetDlgItem(dlg, kMovieBitRate));
      quality = SpinnerOf(GetDlgItem(dlg, kMovieQuality))->value;
      // The two containers have different codec lists, so JPEG is row 1 in one and row 7 in the
      // other.
      SelectRow(dlg, kMovieCodecList, mp4 ? 1 : 7);  // JPEG
      jpegQualityOn = IsWindowEnabled(GetDlgItem(dlg, kMovieQuality));
      jpegBitRateOn = IsWindowEnabled(GetDlgItem(dlg, kMovieBitRate));
      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    out.EditSettings(MainWindow, &text);
    EXPECT_EQ(rows, mp4 ? 5 : 11);
    EXPECT_EQ(selected, mp4 ? 2 : 8);  // H.265/HEVC
    // Colour space 3 is row 4: the rows lie one above the stored values, as the list's row 0
    // stands for -1.
    EXPECT_EQ(colour, 4);              // HLG10
    // HEVC uses the bit rate and JPEG the quality, so the two spinners change places when the
    // codec changes.
    EXPECT_FALSE(qualityOn);
    EXPECT_TRUE(bitRateOn);
    EXPECT_EQ(quality, 40);
    EXPECT_TRUE(jpegQualityOn);
    EXPECT_FALSE(jpegBitRateOn);
    // Cancel: the text and the last-used settings stay.
    EXPECT_STREQ(text.Text(), "qtmov: <hevc>,40,2500,3");
    EXPECT_STREQ(LastQTMovieSettings.codec.Text(), "h264");
  }
}

TEST_F(MovieSettings, OkWritesTheTextAndTheLastUsedSettings) {
  QTMovieOutput out(0);
  Str text("none");
  int notes = 0;
  ModalDriver() = [&](HWND dlg, int) {
    SelectRow(dlg, kMovieCodecList, 7);  // JPEG
    HWND quality = GetDlgItem(dlg, kMovieQuality);
    // The fraction is dropped on the way to the text: 90.4 is written as 90.
    SpinnerSetValue(SpinnerOf(quality), 90.4);
    SpinnerSetValue(SpinnerOf(GetDlgItem(dlg, kMovieBitRate)), 123456);
    SelectRow(dlg, kMovieColourList, 1);  // R.709
    // Read after the list changes, so that only notes posted from OK onwards count.
    notes = UIEventNotes::posted;
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  out.EditSettings(MainWindow, &text);
  // The bit rate of 123456 is held to 100000, and colour row 1 is stored as 0.
  EXPECT_STREQ(text.Text(), "qtmov: <jpeg>,90,100000,0");
  EXPECT_STREQ(LastQTMovieSettings.codec.Text(), "jpeg");
  EXPECT_EQ(LastQTMovieSettings.quality, 90);
  EXPECT_EQ(LastQTMovieSettings.bitRate, 100000);  // clamped to the range
  EXPECT_EQ(LastQTMovieSettings.colourSpace, 0);
  EXPECT_GT(UIEventNotes::posted, notes);  // command notes and the closing
}

TEST_F(MovieSettings, ClosingKeepsTheSettingsButRewritesTheText) {
  QTMovieOutput out(1);
  Str text("qtmov: <hevcalpha>,75,8000,-1");
  ModalDriver() = [&](HWND dlg, int) {
    // This choice must be lost: the window is closed without OK.
    SelectRow(dlg, kMovieCodecList, 0);
    SendMessage(dlg, WM_CLOSE, 0, 0);
  };
  out.EditSettings(MainWindow, &text);
  EXPECT_STREQ(text.Text(), "qtmov: <hevcalpha>,75,8000,-1");
  // Unlike Cancel, closing leaves the codec read from the text in the last-used settings, and the
  // text written from them matches the one passed in.
  EXPECT_STREQ(LastQTMovieSettings.codec.Text(), "hevcalpha");
}

}  // namespace
