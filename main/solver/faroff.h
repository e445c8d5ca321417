// Trackers whose solve error stands far above the rest of their object's.
// The solve keeps every tracker at the weight it was given, so a tracker
// that jumped onto another feature and stayed valid pulls the solution
// towards its wrong frames; after the solve it shows only by its error. The
// solver output names such trackers with the tool that deletes them.
#pragma once

#include <string>
#include <vector>

struct Crank;
struct CrankObject;

// How far above the rest a tracker's error must be to be named.
struct FarOffRule {
  // hpix; the tracker clean-up's total-error threshold of high-error
  // trackers, so that every tracker named is one that the clean-up's
  // high-error test also finds.
  double floorHPix = 2.0;
  // times the median error of the object's trackers; keeps a shot whose
  // trackers are all poor alike from naming half of them.
  double timesMedian = 5.0;
};

// Indexes into errorsHPix of the errors at or above both the floor and
// timesMedian times the median of all of them, largest error first (ties by
// index). Non-finite errors are never named and take no part in the median.
std::vector<int> FarAboveTheRest(const std::vector<double>& errorsHPix, const FarOffRule& rule);

// The solver-output lines for an object named `object` whose solved
// trackers have these names and errors (hpix): one naming the trackers far
// above the rest with their errors (the first ten, largest first, then how
// many more) and one with the clean-up that deletes them; none when no
// tracker stands far above the rest.
std::vector<std::string> FarOffLines(const char* object, const std::vector<std::string>& names,
                                     const std::vector<double>& errorsHPix, const FarOffRule& rule);

// After the solve's write-back: for object o, one solver-output line naming
// its solved trackers far above the rest with their errors, and one with the
// clean-up that deletes them; nothing when there are none. The floor is the
// scene's clean-up total-error threshold (the factory value in a scene
// without one).
void LogFarOffTrackers(Crank* c, const CrankObject* o);
