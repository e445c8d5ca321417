// Whole groups of the main program's elements: every element of a kind or
// those that pass a test, the selected ones, the one selected, and
// deleting an element as one undoable operation.
#pragma once

#include "assistant/procs/atom.h"

#define QM_LISTING_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_LISTING_PROC(OBallobj);
QM_LISTING_PROC(OBallcam);
QM_LISTING_PROC(OBallmob);
QM_LISTING_PROC(TKtrkscn);
QM_LISTING_PROC(TKalltrk);    // the active object's
QM_LISTING_PROC(MEallmsh);    // argument 1 a plural: "meshes" or a kind of mesh
QM_LISTING_PROC(PHallphs);
QM_LISTING_PROC(LTallite);
QM_LISTING_PROC(NTallnote);
QM_LISTING_PROC(PSallpreps);
QM_LISTING_PROC(TKallsel);
QM_LISTING_PROC(MEallsel);
QM_LISTING_PROC(PHallsel);
QM_LISTING_PROC(TKseltrk);
QM_LISTING_PROC(MEselmsh);
QM_LISTING_PROC(PHselphs);
// Deletions: argument 1 the element, whatever the member's name says.
QM_LISTING_PROC(OBdelete);
QM_LISTING_PROC(TKdelete);
QM_LISTING_PROC(MEdelete);
QM_LISTING_PROC(PHdelete);
QM_LISTING_PROC(LTdelete);
QM_LISTING_PROC(NTdelete);
QM_LISTING_PROC(PSdelete);
#undef QM_LISTING_PROC
