// Matching a name against a template with $A..$Z variables, and filling an
// output text with what the variables captured.
#pragma once

#include "core/base/str.h"

// The separators used when none are given.
extern const char kNameTemplateSeparators[];

// Walks name and template together: in the template "$" and a capital
// letter followed by a separator or the template's end captures the name's
// bytes up to its next separator; every other byte must match. On success
// each "$" + letter of `output` (followed by a separator or its end) is
// replaced by its capture and the result is 1. An output without "$" is
// left alone and gives 1 without matching. 0 on any failure (a variable
// captured twice, a mismatch, unequal ends, an output letter without a
// capture, a null name or template), with `output` unchanged. Null or empty
// separators mean kNameTemplateSeparators.
int MatchNameTemplate(const char* name, const char* pattern, Str& output, const char* separators);
