// The "Survey Shot IFL Editor": adds, deletes and reorders the images of a
// survey shot's image list while the shot stays open. Every change is
// written to the list at once and the shot's length follows it; OK keeps
// the list, Cancel writes it back as it was and undoes the shot's changes.
// Main thread, inside the modal dialog.
#pragma once

#include "core/base/win32.h"

class IFLReader;
class QilI;

constexpr int kIFLEditorDialog = 216;
enum : int { kIFLFileList = 2130, kIFLAdd = 2131, kIFLMoveUp = 2132, kIFLMoveDown = 2133 };

// A shot that is not a survey gets a message and 0; otherwise EditIFL on
// its image list.
int EditShotImageList(QilI* scene, int shot);
// 1 when the user pressed OK. shot -1: a list without a shot.
int EditIFL(QilI* scene, int shot, const char* listPath);

// The edits, on the working copy (its editor link names scene and shot):
// each writes the list and, with a shot, sets its length in an undo step.
// Answer the entry to select afterwards, -1 when nothing changed.
int IFLDeleteEntry(IFLReader* list, int selected);
int IFLAddFiles(IFLReader* list, int selected, const char* const* files, int count);
int IFLMoveEntry(IFLReader* list, int selected, int step);
