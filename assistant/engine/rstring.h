// The program's own string type, by the name the assistant's code gives it.
#pragma once

#include "core/base/str.h"

using RString = Str;
