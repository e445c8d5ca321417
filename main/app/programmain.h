// The entry shared by the program and its older build: the arguments reach
// the start-up as the words they are.
#pragma once

#include "app/appentry.h"

inline int ProgramMain(int argc, char** argv) { return AppEntry(nullptr, argc, argv); }
