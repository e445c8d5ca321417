// Viewport notes: short texts on a coloured box that the camera and
// perspective views show over a range of frames, kept as rows of scene
// table 15 (so they are saved, undone and scripted like the rest of the
// scene), and the modeless "Note Settings" dialog (template 222) in which
// one note is edited. Main thread only; the scene may change under the
// dialog between messages, so every message finds its note anew by unique
// id.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "prefs/prefids.h"
#include "scene/notes.h"

class QilI;

constexpr int kNoteDialog = 222;
constexpr int kNotesEditorCommand = 40543;  // also the dialog's view-state menu id
constexpr int kAddNoteCommand = 40541;
constexpr int kNoteBackgroundColour = 296, kNoteTextColour = 297;

enum : int {
  IDC_NOTE_TEXT = 2175,
  IDC_NOTE_COLOR = 2176,
  IDC_NOTE_DELETE = 2177,
  IDC_NOTE_SHOT = 2178,
  IDC_NOTE_SHOWN = 2179,
  IDC_NOTE_BEGIN = 2180,
  IDC_NOTE_END = 2181,
  IDC_NOTE_BEGINHERE = 2182,
  IDC_NOTE_ENDHERE = 2183,
  IDC_NOTE_BACK = 2184,
  IDC_NOTE_NEXT = 2185,
  IDC_NOTE_CREATE = 2186,
  IDC_NOTE_GO = 2187,
  IDC_NOTE_STATIONARY = 2247,
};

// NewNote: scene/notes.h.
void SetNoteText(QilI* scene, int row, const char* text);
void GetNoteLocation(QilI* scene, int row, double* xy);
// The shot's unique id, or 0 (all shots) for a negative row.
void SetNoteShot(QilI* scene, int row, int shotRow);
// Where a new note on the shot goes: the image point at 5 % of the first
// camera view of that shot, in note coordinates; (-0.9, -0.9) without one.
void DefaultNotePosition(QilI* scene, int shotRow, double* xy);
// The row of the note with that unique id (halving search), -1 when none.
int FindNote(QilI* scene, int64_t uid);
// The shot row a note belongs to: NoteShotRow (camview/camlayers.h).

// "Add note": a new note on the active shot over the default frames at the
// default position, in its own hold. Returns its row.
int AddNote(QilI* scene);
// Opens the dialog on a note (a negative row: the first note of the active
// shot or of all shots; with none, "Add Note" goes to the main window).
void EditNote(QilI* scene, HWND owner, int row);
// Shows the note being edited in the dialog; posts WM_CLOSE when it is gone.
void FillNoteDialog(QilI* scene, HWND dialog);
// The note after (`forward`) or before `row` among the notes of its shot
// and of all shots, by first frame, last frame and unique id; `row` itself
// at either end.
int StepNote(QilI* scene, int row, int forward);
// Trailing carriage returns and line feeds removed.
void TrimLineBreaks(Str* text);

// The note the dialog edits (0 none) and the open dialog (null none).
int64_t& EditNoteID();
HWND NoteDialog();
// The "Notes Editor" command: the dialog on the note being edited.
void OpenNotesEditor(QilI* scene);

INT_PTR NoteDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
