// The canvas tools that change keys in time: sliding the selected keys
// (optionally leaving a copy), adding keys on curves and tracks, deleting
// the keys a band takes, deglitching a curve, and isolating the trackers
// whose curves pass under the pointer. Slide and add revert their hold to
// its sub-start on every move; delete and isolate cancel and reopen it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/greditpick.h"
#include "graph/editor/gredittools_pvt.h"
#include "platform/cursor.h"
#include "platform/keys.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

namespace {

// Turns a tool's mouse messages into key edits made inside a hold. SlideToolsHandler picks the
// handler by name: a press opens the hold and, unless the tool finishes at once, captures the
// mouse, after which the drag handlers redo the edit on moves and accept or cancel it at the end.
// A move computes its result from the press point, not from the previous move, so the earlier
// result has to be taken back first. Key records and curve hits refer to nodes of the channel
// tree, so they are used up before the tree is deleted.
constexpr int kHitHalf = 4;
constexpr int kActiveTrackerSub = 254;

void Refresh(Gredit* e) { UpdateAllViews(e->db, 0); }

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A channel that holds on/off states (range index 0: enables and flags).
bool IsOnOffChannel(ChannelNode* node, int channel) { return node->GetChannelRangeIndex(channel) == 0; }

void CaptureHidden(const ToolMsg& m, int mode) { CaptureToolDrag(m.e, mode, m.x, m.y, true); }

// Deletes the listed keys: whole key groups, or only the listed components
// (the partners are put back).
void DeleteListed(KeyRecordList* list, bool whole) {
  if (whole) {
    // Once the list covers whole groups there are no partners left to save.
    SpreadOverKeyGroups(list);
    DeleteRecordKeys(*list);
    return;
  }
  KeyRecordList partners;
  ListPartnerKeys(*list, &partners);
  // The partners' values have to be read before the delete, which takes the partners along;
  // written back afterwards, they leave just the listed components gone.
  ReadKeyValues(&partners);
  DeleteRecordKeys(*list);
  WriteKeyValues(partners);
  FreeKeyRecords(&partners);
}

// ---- press handlers ----

// A double click opens the value dialog of the selected keys; true for a
// left press, whose hold is then open.
bool KeyToolPress(const ToolMsg& m) {
  // A double click falls through to the next test and returns false, so the dialog opens without a
  // hold or a capture.
  if (m.msg == WM_LBUTTONDBLCLK) SetSelectedKeyValues(m.e);
  if (m.msg != WM_LBUTTONDOWN) return false;
  OpenToolHold(m.e);
  return true;
}

int SlideTool(const ToolMsg& m, bool tracks) {
  Gredit* e = m.e;
  if (!KeyToolPress(m)) return 0;
  ChannelRoot* root = e->GetRoot();
  KeyRecordList hits;
  KeysAtPoint(e, root, m.x, m.y, &hits);
  // Remembered here because the records are freed before the capture mode is chosen.
  const bool hit = hits.Count() > 0;
  if (hit)
    SelectKeys(e, hits, static_cast<int>(m.keys & MK_SHIFT), 1);
  else
    e->db->ClearKeySelections();
  FreeKeyRecords(&hits);
  delete root;
  // Set after the selection changes, so the revert in SlideMove takes back a slide but keeps what
  // the press selected.
  e->db->SetSubStart();
  CaptureHidden(m, hit ? (tracks ? 211 : 102) : (tracks ? 210 : 100));
  Refresh(e);
  return 0;
}

// Three outcomes: a key under the pointer is selected and captured with mode 101; otherwise curves
// under it get keys; otherwise the selection is cleared. The last two capture with mode 103.
int AddKeysTool(const ToolMsg& m) {
  Gredit* e = m.e;
  if (!KeyToolPress(m)) return 0;
  ChannelRoot* root = e->GetRoot();
  KeyRecordList hits;
  KeysAtPoint(e, root, m.x, m.y, &hits);
  int mode = 103;
  if (hits.Count() > 0) {
    SelectKeys(e, hits, static_cast<int>(m.keys & MK_SHIFT), 1);
    e->db->SetSubStart();
    mode = 101;
  } else {
    std::vector<GrHitRecord> curves;
    e->CurveHitsIn(root, m.x, m.y, &curves);
    if (!curves.empty()) {
      // The sub-start comes before the new keys here, so a later revert removes them again, unlike
      // the selection made in the branch above.
      e->db->SetSubStart();
      AddKeysAtHits(e, &curves);
    } else {
      e->db->ClearKeySelections();
      e->db->SetSubStart();
    }
  }
  FreeKeyRecords(&hits);
  delete root;
  CaptureHidden(m, mode);
  Refresh(e);
  return 0;
}

int TrackAddKeysTool(const ToolMsg& m) {
  Gredit* e = m.e;
  if (!KeyToolPress(m)) return 0;
  ChannelRoot* root = e->GetRoot();
  KeyRecordList rows;
  const double b = BelowCanvasTop(e, m.y);
  // The hit square reaches 4 pixels to either side of the pointer. The last argument asks for
  // frames without keys too, so that a click can add one.
  TrackKeysInRect(e, root, m.x - kHitHalf, b - kHitHalf, m.x + kHitHalf, b + kHitHalf, &rows, 1);
  if (rows.Count() > 0) {
    e->db->SetSubStart();
    SpreadOverKeyGroups(&rows);
    // Reading the values at these frames and writing them back makes keys there that hold the
    // existing values.
    ReadKeyValues(&rows);
    KeyRecord* first = rows[0];
    // A click on one frame of an on/off channel also flips it: 0 becomes 1 and a nonzero value
    // becomes 0. Just the first record changes; the rest of its group is written as read.
    if (IsOnOffChannel(first->node, first->address.value) && first->frames.Count() == 1)
      first->values[0] = first->values[0] == 0 ? 1 : 0;
    WriteKeyValues(rows);
    SelectKeys(e, rows, static_cast<int>(m.keys & MK_SHIFT), 0);
  } else {
    e->db->ClearKeySelections();
    e->db->SetSubStart();
  }
  FreeKeyRecords(&rows);
  delete root;
  CaptureHidden(m, 212);
  Refresh(e);
  return 0;
}

// The press deletes nothing. Keys go during the drag, or at the release if the pointer never left
// the threshold.
int DeleteKeysTool(const ToolMsg& m, bool tracks) {
  if (m.msg != WM_LBUTTONDOWN) return 0;
  OpenToolHold(m.e);
  CaptureHidden(m, tracks ? 213 : 104);
  return 0;
}

int IsolateTool(const ToolMsg& m) {
  if (m.msg != WM_LBUTTONDOWN) return 0;
  OpenToolHold(m.e);
  CaptureToolDrag(m.e, 105, m.x, m.y, false);
  // Isolates at the press itself, after the hold is open, so that a cancel can restore the old
  // selection.
  IsolateTrackersAt(m.e, m.x, m.y);
  Refresh(m.e);
  return 0;
}

int DeglitchTool(const ToolMsg& m) {
  Gredit* e = m.e;
  const bool control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0 || m.Control();
  if (m.msg == WM_SETCURSOR) {
    SetCursor(control ? AppArrowCursor() : GetAppCursor(32515));
    return 1;
  }
  if (m.msg == WM_LBUTTONDBLCLK) return SetSelectedKeyValues(e), 0;
  if (m.msg != WM_LBUTTONDOWN) return 0;
  // Must come before OpenToolHold below, since IsolateTool opens a hold of its own.
  if (m.Control()) return IsolateTool(m);
  OpenToolHold(e);
  ChannelRoot* root = e->GetRoot();
  std::vector<GrHitRecord> curves;
  e->CurveHitsIn(root, m.x, m.y, &curves);
  if (!curves.empty()) {
    DeglitchAtHits(e, &curves);
    // A hit is finished within the press: the hold is accepted and no mouse capture follows. A
    // miss leaves the hold open for the drag that mode 100 starts.
    AcceptToolHold(e, "Deglitch");
  } else {
    e->db->SetSubStart();
    CaptureHidden(m, 100);
  }
  delete root;
  Refresh(e);
  return 0;
}

// ---- drags ----

// The selected keys moved by n frames: clone (Control), whole groups
// (Command, or always in tracks mode), or only the selected components.
void SlideBy(Gredit* e, int n, bool control, bool command, bool tracks) {
  ChannelRoot* root = e->GetRoot();
  KeyRecordList list;
  LoadKeySelections(e, root, &list);
  if (tracks) {
    SpreadOverKeyGroups(&list);
    ReadKeyValues(&list);
    // Values are read before the originals go. A clone skips the delete, so the originals stay
    // where they are.
    if (!control) DeleteRecordKeys(list);
  } else if (control) {
    if (command) SpreadOverKeyGroups(&list);
    ReadKeyValues(&list);
  } else if (command) {
    SpreadOverKeyGroups(&list);
    ReadKeyValues(&list);
    DeleteRecordKeys(list);
  } else {
    // For single components the partners are saved and put back at their old frames, before the
    // list's frames are shifted below.
    KeyRecordList partners;
    ListPartnerKeys(list, &partners);
    ReadKeyValues(&list);
    ReadKeyValues(&partners);
    DeleteRecordKeys(list);
    WriteKeyValues(partners);
    FreeKeyRecords(&partners);
  }
  // Only frames change, not values. Because the originals are already deleted when not cloning,
  // overlaps work: keys at 10 and 12 moved by 2 are written at 12 and 14, and the new key at 12 is
  // not lost to a later delete.
  for (KeyRecord* r : list)
    for (int& f : r->frames) f += n;
  WriteKeyValues(list);
  // The selection is rebuilt at the new frames, so after a clone the copies are selected and the
  // originals are not.
  e->db->ClearKeySelections();
  for (const KeyRecord* r : list) e->db->ChangeKeySelection(KeyHeaderOf(r->address), r->frames, true);
  ShowKeyValuesStatus(e, list);
  FreeKeyRecords(&list);
  delete root;
}

void SlideMove(const ToolMsg& m, bool tracks) {
  Gredit* e = m.e;
  // Puts the keys back to where the press left them, so that n below counts from the press and
  // moves do not add up.
  RevertToolHold(e);
  // The threshold matters until the first real move. After that dragMoved keeps the slide live,
  // even back near the start.
  if (!e->dragMoved && !PastThreshold(e, m.x, m.y)) return;
  e->dragMoved = true;
  // Rounds to the nearest frame, halves away from zero: at 4 pixels per frame, 9 pixels give 2
  // frames, 10 give 3 and -10 give -3. With 0 the reverted keys simply stay.
  const int n = static_cast<int>(std::lround((m.x - e->dragStartPoint.x) / e->PixelsPerFrame()));
  if (n != 0) SlideBy(e, n, m.Control(), m.command != 0, tracks);
  Refresh(e);
}

int SlideKeysDrag(const ToolMsg& m, bool tracks) {
  return ToolDrag(
      m, [&] { SlideMove(m, tracks); },
      [&] { FinishKeyDrag(m, "Time-shift keys"); },
      [&] { CancelToolDrag(m); });
}

// The keys the band (or, for a click, the hit rectangle) takes in the
// current mode.
void BandKeys(Gredit* e, ChannelNode* root, const ToolMsg& m, bool band, bool allFrames, KeyRecordList* out) {
  if (e->graff) {
    RECT r;
    int first, last;
    if (band) {
      BandRect(e, m.x, m.y, &r, &first, &last);
    } else {
      const int gy = e->clientH - 1 - m.y;
      // In graphs mode y runs upward, so top is the larger number: with clientH 400 and y 100, gy
      // is 299 and the rectangle spans 303 down to 295.
      r = RECT{m.x - kHitHalf, gy + kHitHalf, m.x + kHitHalf, gy - kHitHalf};
      // The frame span is 8 pixels and 2 frames wider than the rectangle on both sides, so that
      // curve pieces which start or end outside it are still looked at.
      first = static_cast<int>(std::floor(e->XToFrame(r.left - 8))) - 2;
      last = static_cast<int>(std::ceil(e->XToFrame(r.right + 8))) + 2;
    }
    // Adding needs the curve's frames within the band; deleting needs just the existing keys.
    if (allFrames)
      CurveFramesInRect(e, root, r, first, last, out);
    else
      KeysInRect(e, root, r, first, last, out);
    return;
  }
  const double b = BelowCanvasTop(e, m.y);
  if (band)
    TrackKeysInRect(e, root, e->dragStartPoint.x, BelowCanvasTop(e, e->dragStartPoint.y), m.x, b, out, allFrames);
  else
    TrackKeysInRect(e, root, m.x - kHitHalf, b - kHitHalf, m.x + kHitHalf, b + kHitHalf, out, allFrames);
}

void AddKeysMove(const ToolMsg& m, bool tracks) {
  Gredit* e = m.e;
  // Tested before the revert, unlike in SlideMove: until the drag really starts, keys added by the
  // press must stay.
  if (!e->dragMoved && !PastThreshold(e, m.x, m.y)) return;
  e->dragMoved = true;
  // Starting afresh lets a shrinking band give up the keys it no longer covers.
  RevertToolHold(e);
  e->boxActive = true;
  e->boxFrom = e->dragStartPoint;
  e->boxTo = POINT{m.x, m.y};
  ChannelRoot* root = e->GetRoot();
  KeyRecordList list;
  BandKeys(e, root, m, true, true, &list);
  if (tracks) SpreadOverKeyGroups(&list);
  ReadKeyValues(&list);
  WriteKeyValues(list);
  SelectKeys(e, list, static_cast<int>(m.keys & MK_SHIFT), 0);
  FreeKeyRecords(&list);
  delete root;
  Refresh(e);
}

int AddKeysDrag(const ToolMsg& m, bool tracks) {
  return ToolDrag(
      m, [&] { AddKeysMove(m, tracks); }, [&] { FinishToolDrag(m.e, "Add keys"); },
      [&] { CancelToolDrag(m); });
}

void DeleteIn(const ToolMsg& m, bool band, bool tracks) {
  Gredit* e = m.e;
  ChannelRoot* root = e->GetRoot();
  KeyRecordList list;
  BandKeys(e, root, m, band, false, &list);
  // Tracks mode deletes whole key groups; graphs mode does so with Command held and otherwise
  // spares the partners.
  DeleteListed(&list, tracks || m.command != 0);
  FreeKeyRecords(&list);
  delete root;
}

void DeleteMove(const ToolMsg& m, bool tracks) {
  Gredit* e = m.e;
  // Each move starts from the press: returning within the square undoes
  // every deletion.
  ReopenToolHold(e);
  e->boxActive = false;
  // Tested on each move, not just until the first one, so coming back to the start hides the box
  // and leaves the keys restored.
  if (PastThreshold(e, m.x, m.y)) {
    e->boxActive = true;
    e->boxFrom = e->dragStartPoint;
    e->boxTo = POINT{m.x, m.y};
    e->dragMoved = true;
    e->db->ClearKeySelections();
    DeleteIn(m, true, tracks);
  }
  Refresh(e);
}

int DeleteKeysDrag(const ToolMsg& m, bool tracks) {
  return ToolDrag(
      m, [&] { DeleteMove(m, tracks); },
      [&] {
        // A plain click deletes at the pointer. A drag that went out and came back still has
        // dragMoved set, so its release deletes nothing more.
        if (!m.e->dragMoved) DeleteIn(m, false, tracks);
        FinishToolDrag(m.e, "Delete hit keys");
      },
      [&] { CancelToolDrag(m); });
}

void IsolateRelease(const ToolMsg& m) {
  Gredit* e = m.e;
  AcceptToolHold(e, "Isolate trackers");
  EndToolDrag(e);
  QilI* db = e->db;
  // Brings the selection up to date before the Selected fields are read below.
  if (db->dirty) db->RefreshSelection();
  std::vector<int> selected;
  for (int t = 0, n = db->GetSafeCount(A_TRACKER); t < n; ++t)
    if (db->GetInt(A_TRACKER, t, TrkF::Selected)) selected.push_back(t);
  if (!selected.empty()) FlashTrackers(db, selected.data(), static_cast<int>(selected.size()));
  Refresh(e);
}

int IsolateDrag(const ToolMsg& m) {
  return ToolDrag(
      m,
      [&] {
        // Drops the previous position's isolation. Off the curves IsolateTrackersAt changes
        // nothing, so the selection from before the press shows again.
        ReopenToolHold(m.e);
        IsolateTrackersAt(m.e, m.x, m.y);
        Refresh(m.e);
      },
      [&] { IsolateRelease(m); },
      [&] {
        CancelToolHold(m.e);
        // A right press ends the drag as well; another cancel drops the hold alone.
        if (m.msg == WM_RBUTTONDOWN) EndToolDrag(m.e);
        Refresh(m.e);
      });
}

}  // namespace

void IsolateTrackersAt(Gredit* e, int x, int y) {
  ChannelRoot* root = e->GetRoot();
  std::vector<GrHitRecord> hits;
  e->CurveHitsIn(root, x, y, &hits);
  // Without a hit the selection is left alone. With hits but no fitting tracker, the code further
  // down still deselects everything.
  if (hits.empty()) {
    delete root;
    return;
  }
  std::vector<GrHitRecord> kept;
  OneHitPerChannelRun(hits, &kept);
  QilI* db = e->db;
  std::vector<int> trackers;
  ChannelNode* previous = nullptr;
  for (const GrHitRecord& h : kept) {
    // A node hit on several channels in a row is taken once.
    if (h.node == previous) continue;
    previous = h.node;
    int kind = 255, a0 = -1, a1 = -1, a2 = -1;
    if (!h.node->ScratchInfo(&kind, &a0, &a1, &a2)) continue;
    // Accepts just tracker nodes with a valid row, and leaves out the kind 254. The next test
    // drops trackers whose owner is not the active object.
    if (a0 != A_TRACKER || a1 < 0 || kind == kActiveTrackerSub) continue;
    if (db->GetInt(A_TRACKER, a1, TrkF::Owner) != db->activeObject.row) continue;
    trackers.push_back(a1);
  }
  db->DeselectAll();
  for (int t : trackers) db->SetSelected(t, 1);
  delete root;
}

// Names are compared exactly, including case. "Yard" names run the same code with tracks set,
// apart from YardAdd, which has its own press handler; an unknown name returns 0.
int SlideToolsHandler(const ToolMsg& m, const char* name) {
  if (Is(name, "CanvasTime")) return SlideTool(m, false);
  if (Is(name, "YardTime")) return SlideTool(m, true);
  if (Is(name, "CanvasAdd")) return AddKeysTool(m);
  if (Is(name, "YardAdd")) return TrackAddKeysTool(m);
  if (Is(name, "CanvasDel")) return DeleteKeysTool(m, false);
  if (Is(name, "YardDel")) return DeleteKeysTool(m, true);
  if (Is(name, "CanvasIso")) return IsolateTool(m);
  if (Is(name, "CanvasDeglitch")) return DeglitchTool(m);
  if (Is(name, "DragCanvasTime")) return SlideKeysDrag(m, false);
  if (Is(name, "DragYardTime")) return SlideKeysDrag(m, true);
  if (Is(name, "DragCanvasAdd")) return AddKeysDrag(m, false);
  if (Is(name, "DragYardAdd")) return AddKeysDrag(m, true);
  if (Is(name, "DragCanvasDel")) return DeleteKeysDrag(m, false);
  if (Is(name, "DragYardDel")) return DeleteKeysDrag(m, true);
  if (Is(name, "DragCanvasIso")) return IsolateDrag(m);
  return 0;
}
