// The image preprocessor window over a synthetic shot: opening, accepting
// and cancelling inside the dialog unit, the check lines written back, the
// frame cache re-validated on undo and redo, the spinner edits, the tabs and
// the settings kept between openings. Modal runs are driven through the
// dialog hooks under a watchdog.
#include "prep/tests/prepwintest.h"
#include "image/fetcher.h"
#include "prep/frameprep.h"
#include "prep/window/prepuiview_pvt.h"
#include "ui/panels/butt.h"

namespace {

// However many edits are made inside, an accepted window leaves one unit on top of whatever was
// there before it opened.
TEST_F(PrepWindowTest, OkWithoutChangesMakesOneImagePreprocessorUnit) {
  Change([&] { SetPadLeft(0.1); }, "before the window");
  const int before = scene.undoable.Count();
  // The second argument of End is the dialog result: 1 accepts and 0 cancels.
  Run([](PrepUI* ui) { End(ui, 1); });
  EXPECT_EQ(scene.undoable.Count(), before + 1);
  EXPECT_EQ(UndoName(), "Image Preprocessor");
  EXPECT_EQ(PrepWindowOpen.load(), 0);
}

TEST_F(PrepWindowTest, CancelRestoresTheSceneAndTheCameraCheckLines) {
  AddCheckLine(-0.3, 0.1, 0.1, -0.2, 7);
  // Taken as stored on the camera, four numbers for each line: end A, then end B.
  const std::vector<double> lines = StoredCheckPoints();
  const int before = scene.undoable.Count();
  Run([&](PrepUI* ui) {
    Change([&] { SetPadLeft(0.25); });
    ui->scene->Begin(QM_BEGIN_TAG);
    // The record copies the check line table when it is constructed, so it has to be put before
    // the table is touched.
    ui->scene->Put(new PrepCheckUndo);
    TheCheckLines.lines[0].a[0] += 0.2;
    // The test changes the table directly, so it also has to mark it as modified itself.
    TheCheckLines.modified = 1;
    ui->scene->Accept("Move checkline");
    End(ui, 0);
  });
  EXPECT_EQ(PadLeft(), 0.0);
  EXPECT_EQ(StoredCheckPoints(), lines);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, 0), 7);
  // Cancelling leaves no trace in the history: neither the padding change nor the check line move
  // survives as a unit.
  EXPECT_EQ(scene.undoable.Count(), before);
}

// A lens and a pan through which the stored ends go to the source and back,
// and an end that looks behind the source camera, so it cannot be mapped:
// the lines not moved must come back exactly as stored.
TEST_F(PrepWindowTest, OnlyMovedOrRetypedCheckLinesAreWrittenBack) {
  Change([&] {
    scene.SetShotDistortKey(0, 0, 0.12);
    scene.SetShotAdjustMotionKey(0, 0, 1.2, 0.05);
  });
  AddCheckLine(-0.3, 0.1, 0.1, -0.2, 1);
  AddCheckLine(0.2, 0.3, -0.1, 0.4, 2);
  // End A of this line, at 0.95, is the one that looks behind the source camera.
  AddCheckLine(0.95, 0.0, -0.2, 0.0, 3);
  const std::vector<double> before = StoredCheckPoints();
  {
    // The caller owns the returned map and deletes it below.
    WarpMap* map = NewPrepShotWarp(&scene, 0, 0, 0);
    const double behind[2] = {0.95, 0.0};
    double out[2];
    // Proves the precondition of the test. If this end could be mapped, writing it back needlessly
    // might go unnoticed.
    EXPECT_EQ(map->MapPoint(MAP_TO_SOURCE | MAP_PROJECTIVE | MAP_LENS | MAP_PADDING, behind, out), 0)
        << "the fixture's end should have no source";
    delete map;
  }
  Run([&](PrepUI* ui) {
    ASSERT_EQ(TheCheckLines.lines.Count(), 3);
    TheCheckLines.lines[1].a[0] += 0.05;
    TheCheckLines.lines[2].mark = 9;
    TheCheckLines.modified = 1;
    End(ui, 1);
  });
  const std::vector<double> after = StoredCheckPoints();
  ASSERT_EQ(after.size(), before.size());
  // Line 0 untouched; line 1's end B untouched; line 2 re-typed only.
  for (int i : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(after[i], before[i]) << "coordinate " << i;
  EXPECT_NE(after[4], before[4]);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, 2), 9);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, 0), 1);
}

TEST_F(PrepWindowTest, AddingOrDeletingALineRewritesAllOfTheCamerasLines) {
  AddCheckLine(-0.3, 0.1, 0.1, -0.2, 1);
  AddCheckLine(0.2, 0.3, -0.1, 0.4, 2);
  const std::vector<double> before = StoredCheckPoints();
  Run([&](PrepUI* ui) {
    // The second line slides into the first slot, so the four numbers stored afterwards are the
    // earlier ones from index 4 on.
    TheCheckLines.Remove(0);
    TheCheckLines.modified = 1;
    End(ui, 1);
  });
  std::vector<double> after = StoredCheckPoints();
  ASSERT_EQ(after.size(), 4u);
  // Compared with a tolerance, unlike the untouched lines of the test above, because here the
  // lines are written anew through the map.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], before[4 + i], 1e-9) << "coordinate " << i;
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, 0), 2);
  Run([&](PrepUI* ui) {
    TheCheckLines.Append(CheckLine{{0.5, 0.5}, {0.6, 0.5}, 4});
    // The check frame is kept in the same table and must reach the camera along with the lines.
    TheCheckLines.checkFrame = 3;
    TheCheckLines.modified = 1;
    End(ui, 1);
  });
  after = StoredCheckPoints();
  ASSERT_EQ(after.size(), 8u);
  EXPECT_NEAR(after[4], 0.5, 1e-9);
  EXPECT_NEAR(after[6], 0.6, 1e-9);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, 1), 4);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckFrame), 3);
  // Takes back only the second run. The deletion made by the first one stays, which leaves one
  // line of four numbers.
  scene.Undo(0);
  EXPECT_EQ(StoredCheckPoints().size(), 4u);
}

TEST_F(PrepWindowTest, ASelectionNamingNoLineIsDroppedAtOpening) {
  AddCheckLine(-0.3, 0.1, 0.1, -0.2, 0);
  AddCheckLine(0.2, 0.3, -0.1, 0.4, 0);
  struct Case {
    int kept;
    int seen;
  } cases[] = {{4 * 1 + 2, 4 * 1 + 2}, {4 * 2 + 1, -1}, {4 * 7, -1}, {-1, -1}};
  for (const Case& c : cases) {
    TheCheckLines.selection = c.kept;
    // Starts at a value that is neither a selection nor the -1 for none, so a callback that never
    // ran would show up.
    int seen = -2;
    Run([&](PrepUI* ui) {
      seen = TheCheckLines.selection;
      End(ui, 0);
    });
    EXPECT_EQ(seen, c.seen) << "selection " << c.kept;
  }
}

TEST_F(PrepWindowTest, UndoEvictsThroughTheOpeningRecordAndRedoThroughTheAcceptOne) {
  // Fills the cache under the old settings, so that accepting the new padding has frames to throw
  // out.
  CacheFrames();
  Run([&](PrepUI* ui) {
    Change([&] { SetPadLeft(0.25); });
    End(ui, 1);
  });
  CacheFrames();
  // Without this the checks below could fail for frames left over from the accept rather than from
  // the undo.
  ASSERT_EQ(Stale(), 0);
  scene.Undo(0);
  EXPECT_EQ(PadLeft(), 0.0);
  EXPECT_EQ(Stale(), 0) << "undo left frames of the undone settings in the cache";
  // Filled again under the undone settings, as redo would otherwise find no outdated frames to
  // evict.
  CacheFrames();
  scene.Redo();
  EXPECT_EQ(PadLeft(), 0.25);
  EXPECT_EQ(Stale(), 0) << "redo left frames of the old settings in the cache";
}

// The window opens on a lean cache: the frames nobody holds go, a frame a
// view still holds stays.
TEST_F(PrepWindowTest, OpeningDropsTheCachedFramesNobodyHolds) {
  CacheFrames();
  // The reference is held across the whole run and released only afterwards; it is what keeps
  // frame 2 in the cache.
  ImgBuffer* held = scene.GetShotFrame(0, 2, 1);
  ASSERT_NE(held, nullptr);
  Tab<uint8_t> present;
  Run([&](PrepUI* ui) {
    // Copied while the window is still open, because the claim is about the state just after
    // opening.
    scene.shotImages[0]->GetFetcher()->Cache().CopyPresence(&present);
    End(ui, 0);
  });
  held->Release();
  // Makes the indices up to 3 valid before they are read.
  ASSERT_GE(present.Count(), 4);
  EXPECT_EQ(present[1], 0);
  EXPECT_EQ(present[2], 1);
  EXPECT_EQ(present[3], 0);
}

TEST_F(PrepWindowTest, CancelDoesNotRevalidateThroughTheUnarmedRecord) {
  Run([&](PrepUI* ui) {
    Change([&] { SetPadLeft(0.25); });
    // These frames are made with the padding of 0.25, so they no longer fit once the cancel has
    // put it back to 0.
    CacheFrames();
    End(ui, 0);
  });
  EXPECT_EQ(PadLeft(), 0.0);
  EXPECT_GT(Stale(), 0);
}

TEST_F(PrepWindowTest, FixupAspectOnlyFromTheMenuAndOnlyWhenTheAspectChanged) {
  struct Case {
    int fixAspect;
    double aspect;  // 0: unchanged
    bool fixup;
  } cases[] = {{1, 0, false}, {1, 2.0, true}, {0, 2.0, false}};
  for (const Case& c : cases) {
    bool sawFixup = false;
    Change([&] { scene.CreateSpline(0, SplineShape::Box(0, -0.5, 1, 0.5)); });
    Run([&](PrepUI* ui) {
      // The history count is added so that each case sets a fresh value. A plain 2.0 in the third
      // case could repeat what the second one left behind and change nothing.
      if (c.aspect != 0) Change([&] { scene.SetDouble(c.aspect + scene.undoable.Count(), A_SHOT, 0, ShotF::ImageAspect); });
      End(ui, 1);
    }, c.fixAspect);
    // The accepted unit holds the window's units.
    auto* unit = dynamic_cast<AcceptUnit*>(scene.undoable.Last());
    ASSERT_NE(unit, nullptr);
    for (int i = 0; i < unit->records.Count(); ++i) {
      // The window's unit also holds records of other kinds; the cast gives null for those and
      // they are passed over.
      auto* step = dynamic_cast<AcceptUnit*>(unit->records[i]);
      if (step && std::strcmp(step->label, "Fixup aspect") == 0) sawFixup = true;
    }
    EXPECT_EQ(sawFixup, c.fixup) << "fixAspect " << c.fixAspect << " aspect " << c.aspect;
  }
}

TEST_F(PrepWindowTest, UndoTipNamesOnlyUnitsInsideTheWindow) {
  Change([&] { SetPadLeft(0.1); }, "older change");
  auto tip = [](PrepUI* ui, int id) {
    NMTTDISPINFO di{};
    di.hdr.hwndFrom = GetDlgItem(ui->controls, id);
    // Asks for the text the way a tooltip control would, by sending the notification by hand.
    di.hdr.code = kTipGetDispInfo;
    SendMessage(ui->controls, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&di));
    // Copied before the buffers are freed below.
    std::string text = di.lpszText ? di.lpszText : "";
    // The reply may point into the structure's own szText or at a separate heap block, and only
    // the latter may be freed.
    if (di.lpszText != di.szText) free(di.lpszText);
    free(reinterpret_cast<char*>(di.lParam));
    return text;
  };
  std::string before, after, redo;
  Run([&](PrepUI* ui) {
    before = tip(ui, kPrepUndo);
    Change([&] { SetPadLeft(0.2); }, "horizontal padding");
    after = tip(ui, kPrepUndo);
    redo = tip(ui, kPrepRedo);
    End(ui, 0);
  });
  // The older change does exist in the history, but it lies outside the window and must not be
  // offered here.
  EXPECT_EQ(before, "Nothing to undo");
  EXPECT_EQ(after, "Undo horizontal padding");
  EXPECT_EQ(redo, "Nothing to redo");
}

TEST_F(PrepWindowTest, SettingsSavedAtClosingReturnNextTime) {
  Run([&](PrepUI* ui) {
    // Checks the starting values first, so that the different ones set below prove something when
    // they come back.
    EXPECT_EQ(ui->updateMode, 2);
    EXPECT_EQ(ui->displayType, 1);
    ui->updateMode = 0;
    ui->displayType = 0;
    ui->margin = 0.25;
    ui->showTrackers = 0;
    ui->keyMode = 1;
    ui->lensPage = 2;
    ui->gutterFraction = 0.4;
    SendMessage(ui->tabStrip, TCM_SETCURSEL, 5, 1);
    // A curve pane shown at closing (its window goes with the holder).
    ui->zazidePane = Child(ui->holder, 0, 0, 10, 10, WS_CHILD);
    End(ui, 1);
  });
  VuState saved;
  ASSERT_TRUE(VuCache::ExamineWindowState(&TheVuCache, &saved, 40147, 0, nullptr));
  // Starts at -1 to tell a missing entry from a stored 0.
  double hasZazide = -1;
  EXPECT_TRUE(saved.GetDouble("hasZazide", &hasZazide, -1));
  EXPECT_EQ(hasZazide, 1.0);
  saved.End();
  Run([](PrepUI* ui) {
    EXPECT_EQ(ui->updateMode, 0);
    EXPECT_EQ(ui->displayType, 0);
    EXPECT_EQ(ui->margin, 0.25);
    EXPECT_EQ(ui->showTrackers, 0);
    EXPECT_EQ(ui->keyMode, 1);
    EXPECT_EQ(ui->lensPage, 2);
    EXPECT_EQ(ui->gutterFraction, 0.4);
    EXPECT_EQ(ui->tabIndex, 5);
    End(ui, 1);
  });
}

TEST_F(PrepWindowTest, OpeningShowsTheTabAndTheFrameAndMarksTheWindowOpen) {
  Change([&] {
    // Lens type 9 selects the fisheye page, whose title is checked below.
    scene.SetInt(9, A_SHOT, 0, ShotF::PreLensType);
    scene.currentFrame = 4;
  });
  Run([&](PrepUI* ui) {
    EXPECT_EQ(PrepWindowOpen.load(), 1);
    EXPECT_EQ(ui->GetFrame(), 4);
    ui->ShowTab(kPrepLensTab);
    char title[32] = {};
    GetWindowText(ui->tabPanel, title, sizeof title);
    EXPECT_STREQ(title, "Fish.Lens");
    HWND list = GetDlgItem(ui->controls, kPrepSetList);
    // Entry 4 is the one for no set; the prep sets themselves would start at entry 5.
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 4) << "no prep set is active: \"No prepset\"";
    End(ui, 1);
  });
}

// Undo, Redo, Key and the six frame buttons show icons; Enable shows the
// adjustments on, and a click leaves them out of the view's image.
TEST_F(PrepWindowTest, TheControlsShowIconsAndEnableLeavesTheAdjustmentsOut) {
  Run([&](PrepUI* ui) {
    for (int id : {1406, 1407, 1399, 1055, 1060, 1063, 1064, 1071, 1075}) {
      // These are the buttons listed above, found by their control ids; a missing control stops
      // the run before its image is read.
      Butt* b = ButtOf(GetDlgItem(ui->controls, id));
      ASSERT_NE(b, nullptr) << id;
      EXPECT_NE(b->normalImage, nullptr) << id;
    }
    HWND enable = GetDlgItem(ui->controls, 1425);
    EXPECT_EQ(PrepViewFlags(ui) & PREP_BYPASS, 0);
    SendMessage(enable, BM_CLICK, 0, 0);
    // The check state is the reverse of what the label suggests: a checked button means the
    // adjustments are bypassed, and the second click brings them back.
    EXPECT_EQ(SendMessage(enable, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_NE(PrepViewFlags(ui) & PREP_BYPASS, 0);
    SendMessage(enable, BM_CLICK, 0, 0);
    EXPECT_EQ(PrepViewFlags(ui) & PREP_BYPASS, 0);
    End(ui, 1);
  });
}

TEST_F(PrepWindowTest, UndoAndRedoOfALensTypeChangeRebuildTheLensTab) {
  Change([&] { scene.SetInt(1, A_SHOT, 0, ShotF::PreLensType); });
  auto title = [](PrepUI* ui) {
    char text[32] = {};
    GetWindowText(ui->tabPanel, text, sizeof text);
    return std::string(text);
  };
  Run([&](PrepUI* ui) {
    ui->ShowTab(kPrepLensTab);
    EXPECT_EQ(title(ui), "Classic Lens");
    ui->scene->Begin(QM_BEGIN_TAG);
    // The records marked 0 go in before the edit and those marked 1 after it. Undo plays a unit
    // backwards, so in either direction one of each pair runs after the lens type has changed,
    // when the tab can be rebuilt from the right value.
    ui->RecordLensTypeChange(0);
    ui->RecordValidateShot(0);
    ui->scene->SetInt(9, A_SHOT, 0, ShotF::PreLensType);
    ui->RecordValidateShot(1);
    ui->RecordLensTypeChange(1);
    ui->scene->Accept("Change lens type");
    ui->ShowTab(kPrepLensTab);
    EXPECT_EQ(title(ui), "Fish.Lens");
    ui->scene->Undo(0);
    EXPECT_EQ(title(ui), "Classic Lens");
    ui->scene->Redo();
    EXPECT_EQ(title(ui), "Fish.Lens");
    // Another tab shown: undo rebuilds nothing.
    ui->ShowTab(2);
    // The window handle is kept because a rebuilt page would be a new window, even if its title
    // were the same.
    HWND colour = ui->tabPanel;
    ui->scene->Undo(0);
    EXPECT_EQ(ui->tabPanel, colour);
    EXPECT_EQ(title(ui), "Color");
    End(ui, 0);
  });
}

TEST_F(PrepWindowTest, KeyButtonsWatchTheChannelsOfTheTabShown) {
  Change([&] {
    // Interlacing makes two frame numbers count: the whole frame and the channel frame, which is
    // half of it rounded down.
    scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
    scene.SetShotBlurKey(0, 3, 1.0);
    scene.SetShotFrequencyKey(0, 3, 2.0);
    scene.SetShotChannelKey(ShotF::Color, 0, 6, 0.5);
    scene.SetShotChannelKey(ShotF::Exposure, 0, 2, 0.5);
    scene.SetShotDistortKey(0, 4, 0.1);
    const double region[4] = {0, 0, 0.5, 0.5};
    scene.SetShotROIKey(0, 8, region);
    scene.ResetZazide(A_SHOT, 0);
    scene.SetKurvePoint(0, 1, 0, 7, 0.1, 0.1);
  });
  // w is the whole frame and f the channel frame. Except in the row for tab 8 without the pane, f
  // is w halved downwards, so 3 gives 1. The blur key at 3 therefore shows on tab 1 for 6, 3 but
  // not for 3, 1, while the distortion key at 4 shows on tab 6 for 4, 2 but not for 8, 4.
  struct Case {
    int tab, w, f, pane, key;
  } cases[] = {
      {1, 6, 3, 0, 1}, {1, 3, 1, 0, 0},  // Filtering: the channel frame
      {4, 3, 1, 0, 1}, {4, 6, 3, 0, 0},  // Stabilize: the whole frame
      {2, 12, 6, 0, 1}, {2, 4, 2, 0, 0},  // exposure is not watched
      {9, 16, 8, 0, 1}, {6, 4, 2, 0, 1}, {6, 8, 4, 0, 0},
      {0, 6, 3, 0, 0}, {3, 6, 3, 0, 0}, {8, 3, 3, 0, 0},
      {0, 14, 7, 0, 0}, {0, 14, 7, 1, 1}, {8, 14, 7, 1, 1},  // curve keys while the pane shows
  };
  Run([&](PrepUI* ui) {
    // A bare child window is enough, as the check only depends on whether a pane is there.
    HWND pane = Child(ui->holder, 0, 0, 10, 10, WS_CHILD);
    for (const Case& c : cases) {
      ui->tabIndex = c.tab;
      ui->zazidePane = c.pane ? pane : nullptr;
      EXPECT_EQ(ui->HasKeyAtFrame(c.w, c.f), c.key)
          << "tab " << c.tab << " frames " << c.w << ", " << c.f << " pane " << c.pane;
    }
    // Cleared before closing, because the window records whether it had a curve pane when its
    // settings are saved.
    ui->zazidePane = nullptr;
    End(ui, 0);
  });
}

TEST_F(PrepWindowTest, RightClickOnTheFrameSpinnerGoesBackToTheOpeningFrame) {
  Change([&] { scene.currentFrame = 4; });
  Run([&](PrepUI* ui) {
    ui->keyMode = 0;
    // Written straight into the spinner without a notification, so the spinner says 8 while the
    // window opened on frame 4.
    SpinnerOf(GetDlgItem(ui->controls, kPrepFrameSpinner))->value = 8;
    // The low word carries the spinner's id and the high word the notification code, 16 for the
    // right click.
    SendMessage(ui->controls, WMU_SPINNERNOTIFY, kPrepFrameSpinner | (16 << 16), 0);
    EXPECT_EQ(ui->GetFrame(), 4);
    EXPECT_EQ(scene.currentFrame, 4);
    End(ui, 1);
  });
}

TEST_F(PrepWindowTest, ANarrowWindowHidesTheControlsThatWouldCrowd) {
  Run([&](PrepUI* ui) {
    HWND list = GetDlgItem(ui->controls, kPrepSetList);
    RECT r;
    GetClientRect(ui->controls, &r);
    const int narrow = r.right - 200;
    SetWindowPos(ui->controls, nullptr, 0, 0, narrow, r.bottom, SWP_NOZORDER);
    // The size message is sent explicitly, so that the layout surely runs for the new width before
    // visibility is checked.
    SendMessage(ui->controls, WM_SIZE, 0, MAKELPARAM(narrow, r.bottom));
    EXPECT_FALSE(IsWindowVisible(list));
    SetWindowPos(ui->controls, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER);
    // Hiding must be reversible: at the full width the same control has to show again.
    SendMessage(ui->controls, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    EXPECT_TRUE(IsWindowVisible(list));
    End(ui, 1);
  });
}

TEST_F(PrepWindowTest, PanesShareTheHeightWithinTheirMinimums) {
  Run([&](PrepUI* ui) {
    // A curve pane of 200 x 160 whose curve control is 200 x 140: it needs
    // 140 of height, the controls pane its chrome plus 120.
    // The curve control keeps to the pane's size, 20 pixels below its top.
    HWND pane = Child(ui->holder, 0, 0, 200, 160, WS_CHILD | WS_VISIBLE);
    HWND curve = Child(pane, 0, 20, 200, 140, WS_CHILD | WS_VISIBLE, "QmTest", kZazideCurveControl);
    // Keeps the curve control filling the pane below its 20 pixel strip whenever the layout
    // resizes the pane, since a bare test window would not do so.
    Override() = [pane, curve](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
      if (h == pane && m == WM_SIZE) MoveWindow(curve, 0, 20, LOWORD(l), HIWORD(l) - 20, FALSE);
      return false;
    };
    ui->zazidePane = pane;
    RECT c, v;
    GetClientRect(ui->controls, &c);
    GetClientRect(ui->view, &v);
    // The controls pane's chrome is its own height less that of the view; the smallest allowed
    // view is added to it.
    const int controlsMin = c.bottom - v.bottom + kPrepMinPane;
    // The gutter takes 4 pixels, so a height of 1004 leaves 1000 to share: 0.7 gives 700 and 300,
    // and a fraction of 0 or 1 stops at one pane's minimum. In the last row both minimums cannot
    // fit, and the curve pane keeps its 140 while the controls fall 44 below theirs.
    struct Case {
      int height;
      double fraction;
      int controls, curves;
    } cases[] = {
        {1004, 0.7, 700, 300},
        {1004, 0.0, controlsMin, 1000 - controlsMin},
        {1004, 1.0, 1000 - 140, 140},
        {controlsMin + 100, 0.5, controlsMin + 96 - 140, 140},
    };
    for (const Case& k : cases) {
      ui->gutterFraction = k.fraction;
      RECT frame;
      GetWindowRect(ui->holder, &frame);
      RECT client;
      GetClientRect(ui->holder, &client);
      // Lifts the holder's own minimum, which could otherwise refuse the short height of the last
      // case.
      SetWindowMinSize(ui->holder, 1, 1);
      // SetWindowPos takes the outer size, so the height of the frame around the client area is
      // added to the wanted client height.
      SetWindowPos(ui->holder, nullptr, frame.left, frame.top, frame.right - frame.left,
                   k.height + (frame.bottom - frame.top) - client.bottom, SWP_NOZORDER);
      ui->LayoutPanes();
      RECT top, bottom;
      GetClientRect(ui->controls, &top);
      GetClientRect(ui->zazidePane, &bottom);
      GetClientRect(ui->holder, &client);
      // Stops if the holder did not take the size asked for, as the expected heights would then
      // mean nothing.
      ASSERT_EQ(client.bottom, k.height);
      EXPECT_EQ(top.bottom, k.controls) << "height " << k.height << " fraction " << k.fraction;
      EXPECT_EQ(bottom.bottom, k.curves) << "height " << k.height << " fraction " << k.fraction;
    }
    // The hook names windows that are about to go, so it is removed before the pane is destroyed.
    Override() = nullptr;
    DestroyWindow(ui->zazidePane);
    ui->zazidePane = nullptr;
    End(ui, 1);
  });
}

TEST_F(PrepWindowTest, TheGutterDragsFromTheFourthPixelAndARightClickRestores) {
  Run([&](PrepUI* ui) {
    // The window is passed as the creation parameter, through which the gutter finds it and enters
    // itself in ui->gutter; destroying the gutter clears that field again.
    HWND gutter = CreateWindowEx(0, "PrepGutter", "", WS_CHILD | WS_VISIBLE, 0, 200, 400, kPrepGutterHeight,
                                 ui->holder, nullptr, nullptr, ui);
    ASSERT_EQ(ui->gutter, gutter);
    POINT at{100, 2};
    ClientToScreen(gutter, &at);
    auto pointer = [&](int dx, int dy) {
      // The messages carry no position, so the drag is measured from the real cursor, which is
      // read back to make sure it moved.
      SetCursorPos(at.x + dx, at.y + dy);
      POINT p;
      GetCursorPos(&p);
      ASSERT_EQ(p.x, at.x + dx);
      ASSERT_EQ(p.y, at.y + dy);
    };
    ui->gutterFraction = 0.7;
    pointer(0, 0);
    SendMessage(gutter, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // Three pixels up or down is still a click, as is any sideways movement up to that; only the
    // fourth pixel starts the drag.
    for (POINT d : {POINT{3, 3}, POINT{-3, 3}, POINT{3, -3}}) {
      pointer(d.x, d.y);
      SendMessage(gutter, WM_MOUSEMOVE, MK_LBUTTON, 0);
      EXPECT_EQ(ui->gutterFraction, 0.7) << "moved " << d.x << ", " << d.y;
    }
    pointer(0, 4);
    SendMessage(gutter, WM_MOUSEMOVE, MK_LBUTTON, 0);
    EXPECT_NE(ui->gutterFraction, 0.7);
    // Sent in the middle of the drag: it brings back the fraction from before the button went down
    // and ends the drag.
    SendMessage(gutter, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_EQ(ui->gutterFraction, 0.7);
    EXPECT_EQ(ui->gutterDrag, 0);
    DestroyWindow(gutter);
    EXPECT_EQ(ui->gutter, nullptr);
    End(ui, 1);
  });
}

TEST_F(PrepWindowTest, OverlayMapOnlyForTheWindowsShot) {
  { PrepOverlayMap closed(&scene, cam.row); EXPECT_EQ(closed.map, nullptr); }
  Run([&](PrepUI* ui) {
    // The map exists because this camera's shot is the one the window was opened on; the second
    // camera below gets none.
    PrepOverlayMap mine(&scene, cam.row);
    EXPECT_NE(mine.map, nullptr);
    ObjRef other{-1};
    Change([&] { other = scene.NewCamera(); });
    PrepOverlayMap theirs(&scene, other.row);
    EXPECT_EQ(theirs.map, nullptr);
    End(ui, 0);
  });
}

// A camera view of the window's shot shows the window's live check lines,
// mapped into the output image, with its selection; a
// view of another camera, or any view once the window is closed, does not.
TEST_F(PrepWindowTest, CameraViewsOfTheShotShowTheWindowsCheckLines) {
  AddCheckLine(-0.3, 0.1, 0.1, -0.2, 0x101);
  // Kept outside the run because the results are checked after the window has closed.
  std::vector<CamCheckLine> lines;
  int selection = 0;
  EXPECT_FALSE(PrepCheckLinesInView(&scene, cam.row, &lines, &selection));
  Run([&](PrepUI* ui) {
    TheCheckLines.lines[0].a[0] += 0.2;  // moved in the window, not yet written back
    TheCheckLines.selection = 4 * 0 + 1;
    EXPECT_TRUE(PrepCheckLinesInView(&scene, cam.row, &lines, &selection));
    ObjRef other{-1};
    Change([&] { other = scene.NewCamera(); });
    std::vector<CamCheckLine> none;
    // A refused call must leave the selection alone: the value checked at the end is still the 1
    // from the call before.
    EXPECT_FALSE(PrepCheckLinesInView(&scene, other.row, &none, &selection));
    End(ui, 0);
  });
  ASSERT_EQ(lines.size(), 1u);
  // The live position, -0.3 + 0.2, and not the one still stored on the camera.
  EXPECT_NEAR(lines[0].a[0], -0.1, 1e-9);
  EXPECT_NEAR(lines[0].a[1], 0.1, 1e-9);
  EXPECT_NEAR(lines[0].b[0], 0.1, 1e-9);
  EXPECT_EQ(lines[0].flags, 0x101);
  EXPECT_EQ(selection, 1);
}

TEST_F(PrepWindowTest, PrepSetManagerRecordsRevalidateOnTheirSide) {
  CacheFrames();
  Change([&] { SetPadLeft(0.25); });
  ASSERT_GT(Stale(), 0);
  // The last argument gives the side of the edit: 0 for the record put before it, 1 for the one
  // put after.
  PSMValidateShot before(&scene, 0, 0), after(&scene, 0, 1);
  // These are the idle directions: the later record does nothing on undo and the earlier one
  // nothing on redo, so the outdated frames must still be there.
  after.Undo();
  before.Redo();
  EXPECT_GT(Stale(), 0) << "a record evicted on the wrong side";
  before.Undo();
  EXPECT_EQ(Stale(), 0);
  CacheFrames();
  // Makes the freshly cached frames outdated again, so that the redo has something to evict.
  Change([&] { SetPadLeft(0.5); });
  after.Redo();
  EXPECT_EQ(Stale(), 0);
  Str name;
  before.GetName(&name);
  EXPECT_STREQ(name.Text(), "PSMgr Validate Shot");
}

TEST_F(PrepWindowTest, ThePrepSetListSelectsTheActiveSetOrNoPrepset) {
  int a = -1, b = -1;
  Change([&] {
    a = scene.NewPrepSet(0, "first");
    b = scene.NewPrepSet(0, "second");
  });
  // Two sets make seven entries: 0 to 3 are fixed, 4 stands for no set, and the sets follow in
  // order at 5 and 6.
  struct Case {
    int active;  // -1 none
    int item;
  } cases[] = {{-1, 4}, {0, 5}, {1, 6}};
  for (const Case& c : cases) {
    Change([&] { scene.SelectPrepSet(0, c.active < 0 ? -1 : c.active == 0 ? a : b); });
    Run([&](PrepUI* ui) {
      HWND list = GetDlgItem(ui->controls, kPrepSetList);
      EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 7);
      EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), c.item) << "active " << c.active;
      End(ui, 0);
    });
  }
}

TEST_F(PrepWindowTest, WithoutAPlacementTheWindowOpensCentredOnTheMainWindow) {
  Run([&](PrepUI* ui) {
    RECT main, holder;
    GetWindowRect(MainWindow, &main);
    GetWindowRect(ui->holder, &holder);
    // Halving an odd sum drops half a pixel, so the two centres may differ by one.
    EXPECT_LE(std::abs((holder.left + holder.right) / 2 - (main.left + main.right) / 2), 1);
    EXPECT_LE(std::abs((holder.top + holder.bottom) / 2 - (main.top + main.bottom) / 2), 1);
    End(ui, 1);
  });
}

TEST(PrepTabTable, LensTypeTabByPreLensType) {
  struct Case {
    int type;
    const char* title;
    int templateId;
    DLGPROC proc;
  } cases[] = {
      {1, "Classic Lens", 252, ClassicLensTabProc}, {2, "Rad4.Lens", 253, Rad4LensTabProc},
      {6, "Rad4.Lens", 253, Rad4LensTabProc},       {3, "Ana6.Lens", 254, Ana6LensTabProc},
      {4, "Modern.Lens", 260, ModernLensTabProc},   {8, "Ana6M.Lens", 259, Ana6MLensTabProc},
      {9, "Fish.Lens", 253, FishLensTabProc},       {12, "Fish.Lens", 253, FishLensTabProc},
      {0, "Classic Lens", 252, ClassicLensTabProc}, {13, "Classic Lens", 252, ClassicLensTabProc},
  };
  for (const Case& c : cases) {
    const PrepTabInfo tab = PrepTabFor(kPrepLensTab, c.type);
    EXPECT_STREQ(tab.title, c.title) << "type " << c.type;
    EXPECT_EQ(tab.templateId, c.templateId) << "type " << c.type;
    EXPECT_EQ(tab.proc, c.proc) << "type " << c.type;
  }
  // The comparison of procedures above would say little about those two pages if both were the
  // same function.
  EXPECT_NE(Rad4LensTabProc, FishLensTabProc);
  // Tab 3 keeps its own template even when given the fisheye lens type.
  EXPECT_EQ(PrepTabFor(3, 9).templateId, 162);
}


TEST_F(PrepEditTest, KeyModeOffKeysAtZeroAndOnKeysAtTheChannelOrWholeFrame) {
  Change([&] { scene.SetInt(1, A_SHOT, 0, ShotF::Interlace); });
  struct Case {
    // With key mode off the key lands on frame 0 whatever the spinner says. With it on, frame 11
    // of the interlaced shot means channel frame 5 for the levels, but the whole frame 11 for the
    // frequency.
    int keyMode, field, id, frame;
  } cases[] = {
      {0, ShotF::Levels, 1382, 0}, {0, ShotF::Frequency, 1524, 0},
      {1, ShotF::Levels, 1382, 5}, {1, ShotF::Frequency, 1524, 11},
  };
  Set(1386, 0.1);
  for (const Case& c : cases) {
    ui->keyMode = c.keyMode;
    Set(kPrepFrameSpinner, 11);
    Typed(c.id, 0.7);
    EXPECT_GE(scene.FindShotChannelKey(c.field, 0, c.frame), 0)
        << "key mode " << c.keyMode << " spinner " << c.id << " frame " << c.frame;
  }
}

TEST_F(PrepEditTest, EachChangeIsOneUnitNamedAfterTheSetting) {
  struct Case {
    int id;
    double start, value;
    const char* name;
  } cases[] = {
      {1027, 0, 0.5, "Set exposure adj"}, {1382, 1, 0.8, "Set levels"},
      {1536, 1080, 720, "stab. output width"}, {1544, 1920, 1280, "stab. output width"},
      {1358, 0, 0.1, "horizontal padding"},
  };
  for (const Case& c : cases) {
    Set(c.id, c.start);
    // Counted after the start value is set, so that only the typed change is measured.
    int before = scene.undoable.Count();
    Typed(c.id, c.value);
    EXPECT_EQ(scene.undoable.Count(), before + 1) << c.name;
    EXPECT_EQ(UndoName(), c.name);
    // Dragged away and back to where it started: still one unit.
    before = scene.undoable.Count();
    // For the exposure this goes 0.75, 0.25, 0.5 and ends where it began. It still counts as an
    // edit, because values changed on the way.
    Drag(c.id, {c.value + 0.25, c.value * 0.5, c.value});
    EXPECT_EQ(scene.undoable.Count(), before + 1) << c.name;
    EXPECT_EQ(UndoName(), c.name);
    // No unit may be left open once the edit is over.
    EXPECT_EQ(scene.holding, 0);
  }
  // A drag that never changed anything leaves no unit.
  const int before = scene.undoable.Count();
  Drag(1027, {});
  EXPECT_EQ(scene.undoable.Count(), before);
}

TEST_F(PrepEditTest, EveryStepOfADragReplacesTheOneBefore) {
  Drag(1027, {0.2, 0.9, 0.4});
  // The last step counts, not the largest one or the sum. One undo then goes straight to 0,
  // without stopping at the 0.9 or the 0.2 passed on the way.
  EXPECT_EQ(scene.GetShotExposure(0, 0), 0.4);
  scene.Undo(0);
  EXPECT_EQ(scene.GetShotExposure(0, 0), 0.0);
}

TEST_F(PrepEditTest, ACancelledCropDragRestoresThePaddingAndRevalidates) {
  // The codes sent to SpinnerChanged follow a drag: 1 starts it, 2 is a step, 4 ends it and 8
  // cancels it.
  ui->SpinnerChanged(dialog, 1358, 1);
  Set(1358, 0.3);
  ui->SpinnerChanged(dialog, 1358, 2);
  EXPECT_DOUBLE_EQ(PadLeft(), 0.3);
  // Caches frames with the dragged padding of 0.3, which the cancel must then throw out.
  CacheFrames();
  ui->SpinnerChanged(dialog, 1358, 8);
  EXPECT_EQ(PadLeft(), 0.0);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(Stale(), 0) << "frames of the cancelled padding stayed in the cache";
}

TEST_F(PrepEditTest, AFrameTooLargeIsRefused) {
  Change([&] { scene.SetInt(0x80, A_SHOT, 0, ShotF::StabilizeMode); });
  struct Case {
    int id;
    double used, value;
    bool taken;
  } cases[] = {
      {1544, 1, 100000, false}, {1536, 1, 100000, false}, {1544, 1, 4096, true},
      {1358, 0.005, 100, false}, {1358, 1, 0.5, true},
  };
  for (const Case& c : cases) {
    // The padding is the crop divided by the used width, so a crop of 100 over 0.005 asks for
    // 20000 frame widths and is refused, while 0.5 over 1 is taken.
    Set(1360, c.used);
    Set(1358, 0);
    const int before = scene.undoable.Count();
    const int width = scene.GetInt(A_SHOT, 0, ShotF::OutHRes), height = scene.GetInt(A_SHOT, 0, ShotF::OutVRes);
    const double pad = PadLeft();
    Typed(c.id, c.value);
    EXPECT_EQ(scene.undoable.Count(), before + (c.taken ? 1 : 0)) << "spinner " << c.id << " value " << c.value;
    EXPECT_EQ(scene.holding, 0);
    // A refusal must be complete: no unit, and the output size and padding as they were.
    if (!c.taken) {
      EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::OutHRes), width);
      EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::OutVRes), height);
      EXPECT_EQ(PadLeft(), pad);
    }
  }
}

TEST_F(PrepEditTest, CropCentreMovesOneCropOrTheOther) {
  // The centre is the right crop less the left one. The smaller of the two stays and the other
  // moves to fit: with 0.1 on both sides, a centre of 0.5 gives 0.1 and 0.6.
  struct Case {
    double l, wu, r, centre, newL, newR;
  } cases[] = {
      {0.2, 1, 0.2, 0, 0.2, 0.2},       // centre 0 with equal crops keeps both
      {0.1, 1, 0.1, 0.5, 0.1, 0.6},     // right crop grows, left stays
      {0.1, 1, 0.1, -0.5, 0.6, 0.1},    // left crop grows
      {0.3, 1, 0.1, 0.0, 0.1, 0.1},     // the right crop stays, the left one moves
  };
  for (const Case& c : cases) {
    Set(1358, c.l);
    Set(1360, c.wu);
    Set(1362, c.r);
    Typed(1370, c.centre);
    EXPECT_NEAR(Get(1358), c.newL, 1e-12) << "centre " << c.centre;
    EXPECT_NEAR(Get(1362), c.newR, 1e-12) << "centre " << c.centre;
    // The stored padding is relative to the used width, unlike the crops shown in the spinners.
    EXPECT_NEAR(PadLeft(), c.newL / c.wu, 1e-12);
  }
}

TEST_F(PrepEditTest, EffectiveCentreKeepsThePaddingSums) {
  // A global switch, so it is turned off again right after the edit, before any check can end the
  // test.
  MaintainAspect = 1;
  Set(1372, 0);
  Typed(1370, 0.2);
  MaintainAspect = 0;
  double pads[4];
  scene.GetShotPadding(0, &pads[0], &pads[1], &pads[2], &pads[3]);
  // The centre of 0.2 splits one pair into 0 and 0.2, and the other pair stays at 0.1 each. Both
  // sum to 0.2, which keeps the aspect.
  const double want[4] = {0, 0.1, 0.2, 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(pads[i], want[i], 1e-15) << "pad " << i;
  EXPECT_NEAR(Get(1362), 0.2, 1e-15);
  EXPECT_EQ(UndoName(), "Horizontal center");
}

TEST_F(PrepEditTest, MidAndGammaAgree) {
  Set(1382, 0.9);
  Set(1386, 0.1);
  Set(1388, 0.7);
  Typed(1388, 0.7);
  const double mid = Get(1384);
  // Typing back the mid value that the gamma produced must lead to the same gamma again, so the
  // two conversions have to be inverses.
  Typed(1384, mid);
  EXPECT_NEAR(Get(1388), 0.7, 1e-12);
  double low, m, high;
  scene.GetShotLevels(0, 0, &low, &m, &high);
  EXPECT_EQ(m, mid);
}

TEST_F(PrepEditTest, AFrameDragEndsOnTheUndividedFrame) {
  Change([&] { scene.SetInt(1, A_SHOT, 0, ShotF::Interlace); });
  ui->updateMode = 0;
  ui->SpinnerChanged(dialog, kPrepFrameSpinner, 1);
  EXPECT_EQ(ui->liveEdit, 1);
  // An odd frame is chosen on purpose: halved for the interlaced shot it would become 3, and the
  // scene must end on 7.
  Set(kPrepFrameSpinner, 7);
  ui->SpinnerChanged(dialog, kPrepFrameSpinner, 2);
  ui->SpinnerChanged(dialog, kPrepFrameSpinner, 4);
  EXPECT_EQ(ui->liveEdit, 0);
  EXPECT_EQ(scene.currentFrame, 7);
}

TEST(PrepCheckUndoTest, UndoRestoresTheTableAndRedoTheLaterOne) {
  // The table is global, so it is reset here and again at the end to keep other tests apart.
  TheCheckLines = CheckLineTable();
  TheCheckLines.Append(CheckLine{{0, 0}, {1, 1}, 3});
  TheCheckLines.selection = 1;
  PrepCheckUndo record;
  // A fixed 56 bytes plus 40 for each line held.
  EXPECT_EQ(record.Size(), 56 + 40);
  TheCheckLines.lines[0].a[0] = 0.5;
  TheCheckLines.Append(CheckLine{{2, 2}, {3, 3}, 0});
  TheCheckLines.selection = 6;
  TheCheckLines.modified = 1;
  // Undo first saves the present table for a later redo, then puts back the one taken at
  // construction, along with its selection and modified mark.
  record.Undo();
  EXPECT_EQ(TheCheckLines.lines.Count(), 1);
  EXPECT_EQ(TheCheckLines.lines[0].a[0], 0.0);
  EXPECT_EQ(TheCheckLines.selection, 1);
  EXPECT_EQ(TheCheckLines.modified, 0);
  TheCheckLines.lines.Clear();  // changed in between by another unit
  // Redo works from the record's own copy, so clearing the live table in between makes no
  // difference.
  record.Redo();
  ASSERT_EQ(TheCheckLines.lines.Count(), 2);
  EXPECT_EQ(TheCheckLines.lines[0].a[0], 0.5);
  EXPECT_EQ(TheCheckLines.selection, 6);
  // The record now holds both states, one line from before and two from after, which makes 176
  // bytes.
  EXPECT_EQ(record.Size(), 56 + 40 * 3);
  TheCheckLines = CheckLineTable();
}

}  // namespace
