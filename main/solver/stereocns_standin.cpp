/*
 * Each entry point here runs the same scan over the object tracks, which asserts that none is both
 * active and in an active stereo pair, and leaves the equations and error sums untouched.
 */
#include "solver/stereocns_standin.h"

#include "core/assert.h"
#include "solver/crank.h"

namespace {

// No pair reaches a pass yet: the set-up refuses them.
void NoActivePair(const Crank* crnk) {
  for (int i = 0; i < crnk->objTracks.Count(); ++i) {
    const CrankObject* ot = crnk->objTracks[i];
    QM_ASSERT(!(ot->active && ot->stereoActive));
  }
}

}  // namespace

void InsertStereoCns(Crank* crnk) { NoActivePair(crnk); }

void StereoLensTerms(Crank* crnk, double*, double*) { NoActivePair(crnk); }

void StereoCameraTerms(Crank* crnk, int, double*, double*) { NoActivePair(crnk); }

void StereoObjectTerms(Crank* crnk, int, double*, double*) { NoActivePair(crnk); }
