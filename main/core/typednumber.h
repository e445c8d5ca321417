// What a person types into a number field, read as their locale writes
// numbers: the one reading of every field that takes a typed number (the
// spinners of every kind, the frame fields, the dialogs' number fields).
// The text may be arithmetic as EvalExpression takes it ("2*1,5", "@+10").
#pragma once

#include "core/base/localefree.h"

enum class TypedNumberForm {
  kAny,    // any finite number
  kWhole,  // a count or a frame: a whole number, never rounded
};

// Reads `text` into *value, with `current` (the field's value before the
// edit) as "@". A comma is the decimal mark only where `marks` writes it so;
// the point is one everywhere, but never where it stands as the locale's
// digit-group mark ("1.500" under de_DE). Answers false, *value untouched,
// for what the field cannot take whole: wrong arithmetic, a digit group, a
// comma of a locale whose decimal mark is a point ("1,500" under en_US, "1,5"
// under C), a blank inside a number ("1 500"), a result that is not finite,
// and a fraction for kWhole.
bool ReadTypedNumber(const char* text, double current, const NumberMarks& marks, TypedNumberForm form,
                     double* value);

// A frame number typed into a frame field, in the numbering the field shows:
// a whole number read as the user's locale writes it (UserNumberMarks), with
// `shown` as "@". false, *frame untouched, for what ReadTypedNumber refuses
// and for a number past int's range.
bool ReadTypedFrame(const char* text, int shown, int* frame);
