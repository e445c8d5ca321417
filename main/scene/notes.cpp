/*
 * Appends one row to the note table and fills in its defaults, creating the table first if the
 * scene has none and advancing the scene's note counter.
 */
#include "scene/notes.h"

#include <cstdint>

#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {

constexpr char kNewNoteText[] = "Double-click to enter text";

void SetLong(QilI* s, int64_t v, int a0, int a1, int a2) { s->Set(DT_LONG, &v, 8, a0, a1, a2); }

}  // namespace

int NewNote(QilI* s) {
  if (s->GetSafeType(A_NOTE) != DT_NOD) s->NewNodeTab(A_NOTE);
  const int n = s->GetCount(A_NOTE);
  // The counter holds the number of the next note. A scene without an int there starts at 0: this
  // note gets 0 and 1 is stored.
  const int c = s->GetSafeType(A_SCENE, ScnF::NextNoteNumber) == DT_INT
                    ? s->GetInt(A_SCENE, ScnF::NextNoteNumber)
                    : 0;
  s->SetInt(c + 1, A_SCENE, ScnF::NextNoteNumber);
  s->NewNodeTab(A_NOTE, n);
  SetLong(s, CurrentTimeStamp(), A_NOTE, n, NoteF::UniqueId);
  SetLong(s, 0, A_NOTE, n, NoteF::Shot);
  s->SetInt(c, A_NOTE, n, NoteF::Number);
  s->SetInt(1, A_NOTE, n, NoteF::Show);
  s->SetString(kNewNoteText, A_NOTE, n, NoteF::Text);
  s->SetInt(0, A_NOTE, n, NoteF::FirstFrame);
  s->SetInt(0, A_NOTE, n, NoteF::LastFrame);
  const Point at{-0.95, -0.95};
  s->Set(DT_POINT, &at, sizeof at, A_NOTE, n, NoteF::Location);
  s->SetInt(kNoteDefaultColour, A_NOTE, n, NoteF::Color);
  s->NewNodeTab(A_NOTE, n, NoteF::Attachments);
  // Without loaded preferences the field falls back to 0.
  s->SetInt(TheWFPrefs ? PrefInt(kPrefNoteStationary) : 0, A_NOTE, n, NoteF::Stationary);
  return n;
}
