// The peel's choosing loop: trails are taken from the candidates one at a
// time, each round the one that adds most to the coverage under the step
// values of that round (greater score, then smaller error, then earlier in
// list order), until the object's tracker count is reached and every step
// has its wanted number of trackers or no candidate spans a deficient one.
#pragma once

#include "tracker/megapeel.h"

// Moves the chosen trails, in the order chosen, from c->candidates to the
// end of c->chosen and adds their coverage. c is Init-ed, with its grids
// counting the existing trackers and its candidates found.
void ChooseTrails(PeelContext* c);
