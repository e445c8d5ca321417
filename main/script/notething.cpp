// Viewport notes in scripts: a note's name follows its number, its colour
// reads and writes byte by byte, and the rest goes through the notes'
// attribute table; the list finds a note by its name.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/attrtable.h"
#include "script/listthing.h"
#include "script/rowfields_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The whole colour is one integer here, while its single bytes go through CodeAttr and
// SetCodeAttr. The null name ends the table, so new rows go above it.
const TmsAttr kNoteAttrs[] = {
    {"color", 0, NoteF::Color, -1, 0},
    {"endFrame", 0, NoteF::LastFrame, -1, 0},
    {"location", 0, NoteF::Location, -1, 0},
    {"number", 0, NoteF::Number, -1, 0},
    {"shotID", 0, NoteF::Shot, -1, 0},
    {"show", 0, NoteF::Show, -1, 0},
    {"startFrame", 0, NoteF::FirstFrame, -1, 0},
    {"stationary", 0, NoteF::Stationary, -1, 0},
    {"text", 0, NoteF::Text, -1, 0},
    {"uniqueID", kAttrReadOnly, NoteF::UniqueId, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

// The colour bytes by name: red the low byte, then green and blue.
int ColourShift(const char* name) {
  // The answer doubles as a test: -1 tells both callers that the name is no colour byte.
  if (std::strcmp(name, "red") == 0) return 0;
  if (std::strcmp(name, "green") == 0) return 8;
  if (std::strcmp(name, "blue") == 0) return 16;
  return -1;
}

// Worked out from the number on each call, so renumbering a note renames it: number 7 gives
// "Note7".
std::string NoteName(QilI* s, int row) {
  char name[24];
  std::snprintf(name, sizeof name, "Note%d", RowInt(s, A_NOTE, row, NoteF::Number, 0));
  return name;
}

}  // namespace

const TmsAttr* QilNoteThing::Attributes() const { return kNoteAttrs; }

TmsRef* QilNoteThing::CodeAttr(const char* name, int at) {
  if (TmsRef* r = QilItemThing::CodeAttr(name, at)) return r;
  QilI* s = interp ? interp->scene : nullptr;
  const bool nm = std::strcmp(name, "nm") == 0;
  const int shift = ColourShift(name);
  // Unknown names leave before CheckRow, so the row is checked only for names handled here.
  if ((!nm && shift < 0) || !s || !interp->CheckRow(A_NOTE, row, at)) return nullptr;
  if (nm) return NewStringThing(interp, NoteName(s, row).c_str(), at);
  const int colour = RowInt(s, A_NOTE, row, NoteF::Color, 0);
  // A stored 0x0080FF reads as red 1, green 128/255 or about 0.502, and blue 0.
  return NewDoubleThing(interp, at, ((colour >> shift) & 0xFF) / 255.0);
}

// Answers -1 for a name not taken here, 0 when the row check fails and 1 when the byte is stored.
// The name "nm" isn't taken, as it follows the number.
int QilNoteThing::SetCodeAttr(const char* name, TmsRef* value) {
  if (const int r = QilItemThing::SetCodeAttr(name, value); r >= 0) return r;
  const int shift = ColourShift(name);
  QilI* s = interp ? interp->scene : nullptr;
  if (shift < 0 || !s || !value) return -1;
  if (!interp->CheckRow(A_NOTE, row, line)) return 0;
  // With the default rounding, 0.5 becomes 127.5 and then 128; values outside 0 to 1 are clamped,
  // so they can't spill into a neighbouring byte.
  const double v = std::nearbyint(255 * value->ToDouble());
  const int byte = v >= 255 ? 255 : v > 0 ? static_cast<int>(v) : 0;  // NaN gives 0
  // Keeps the other two colour bytes and clears whatever lies above the low 24 bits.
  const int colour = RowInt(s, A_NOTE, row, NoteF::Color, 0) & 0xFFFFFF & ~(0xFF << shift);
  s->SetInt(colour | byte << shift, A_NOTE, row, NoteF::Color);
  return 1;
}

TmsRef* QilNoteListThing::KeyedGet(TmsRef* key, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return KeyedGet(key, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!s) return QilItemListThing::KeyedGet(key, at);
  if (!key || key->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative key", at);
    return nullptr;
  }
  Str wanted;
  key->ToStr(wanted);
  // Compares names exactly, row by row; when two notes share a number, the lower row wins. No
  // match gives null without an error, unlike a key that isn't a string.
  for (int row = 0, n = RowCount(); row < n; ++row)
    if (NoteName(s, row) == wanted.Text()) return MakeItem(row, at);
  return nullptr;
}
