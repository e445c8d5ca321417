// RCLStuff: what an evaluation hands down besides the tree, the candidate
// list of an adjective phrase. The engine passes it through unchanged; the
// adjective and attribute procedures make one on their own stack holding
// the objects being filtered and evaluate their conditions with it.
#pragma once

class RCLXTree;

struct RCLStuff {
  // Normally a list of object values; null when no phrase is being
  // filtered. Owned by whoever made the stuff, never by the callee.
  RCLXTree* candidates = nullptr;
};
