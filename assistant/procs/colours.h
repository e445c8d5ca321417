// Colours: named colours are "_color" rules made by talking; colours are
// built from their parts, split into them, printed with the nearest named
// colour, and matched to it.
#pragma once

#include "assistant/procs/atom.h"

// Naming a colour from a web number (0xRRGGBB) or from any value.
RCLXTree* CLwebdef(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CLclrdef(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// A colour from red, green and blue; the parts of a colour.
RCLXTree* CLrgb(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CLredc(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CLgrnc(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CLbluc(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Printing a colour with its nearest named colour; the nearest named
// colour ("no nearby color?").
RCLXTree* CLprint(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CLclose(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
