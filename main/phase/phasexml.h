// Phase graphs as small XML documents: a phase file holds all phases of a
// scene or the selected ones, with their parameters, tracker lists and the
// connections among them; the phase clipboard is the same document carried
// as plain text through the system clipboard and the user folder's
// "phaseclip.xml".
//
// Documents come from outside the program, so the reader takes only what it
// can check: at most kPhaseDocMaxBytes and kPhaseDocMaxDepth levels, numbers
// in range, parameters that exist with the type the kind made, keys in frame
// order, inputs below the kind's own count (or 16); anything else is skipped
// with a line in the error log. A document whose connections loop is
// refused.
//
// Every write goes into the caller's hold; the caller names the unit
// ("Paste Phases") and cancels it when the import fails.
#pragma once

#include "core/base/str.h"
#include "scene/types/datatypes.h"

class QilScene;

constexpr long kPhaseDocMaxBytes = 16L << 20;
constexpr int kPhaseDocMaxDepth = 64;
constexpr int kPhaseDocMaxKeys = 100000;    // per animated parameter
constexpr int kPhaseDocMaxPhases = 10000;  // later Phase elements are skipped
constexpr int kPhaseDocMinInputs = 16;  // inputs accepted below max(kind's count, this)

// Writes all phases (table order) or the selected ones (selection order).
// Positions are written relative to the written phases' centre. False when
// the file could not be written (a file that was there stays as it was).
bool ExportPhaseGraph(QilScene* scene, const char* path, bool all);
// Adds the document's phases at offset (graph units) and selects them alone.
// False, with the scene unchanged when the document cannot be read, is not a
// phase document or is too large or deep; false after adding when its
// connections loop (the caller's cancel removes them).
bool ImportPhaseGraph(QilScene* scene, const char* path, const Point* offset);
// The selected phases onto the system clipboard as text.
void CopyPhasesToClipboard(QilScene* scene);
// The clipboard's text imported as a phase document; false when there is no
// text or the phase clipboard file cannot be written.
bool PastePhasesFromClipboard(QilScene* scene, const Point* offset);
// The file's bytes and a terminating zero in a new malloc'ed buffer, or null.
// A file larger than maxBytes (when not negative) gives null too.
char* ReadWholeFile(const char* path, long maxBytes = -1);
// The deepest element nesting of an XML text (comments, declarations and
// quoted attribute values skipped); stops counting past limit.
int XmlNestingDepth(const char* text, int limit);
// "phaseclip.xml" in the user folder.
void GetPhaseClipboardPath(Str* out);
