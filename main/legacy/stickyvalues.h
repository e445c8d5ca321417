// The older build's remembered script-dialog values: one small text file
// per dialog, "sticky/<dialog name>.txt" in the user folder, read before the
// dialog is shown and written after it was accepted. A text value is
// written as hexadecimal bytes ("s name 616200"), a number with "%lg"
// ("d name 0.5"); controls the script set itself are left alone.
#pragma once

#include <string>

class DialogObjectThing;

// The dialog's file, making the "sticky" folder when missing. Path
// separators and a leading "." are taken out of the script's name, so a
// name never reaches outside the folder.
std::string StickyFilePath(const DialogObjectThing& dialog);
// Applies the dialog's file to the controls the script did not set; a
// missing or damaged file changes nothing it cannot read.
void ReadStickyValues(DialogObjectThing* dialog);
// Writes the file whole through a temporary one; false when it could not
// be written (the dialog goes on either way).
bool WriteStickyValues(const DialogObjectThing& dialog);
