// Files of versions 6000 to 6199 hold the record tree of newer files in an
// older object model: objects are named ("Model::Cube") rather than
// numbered, and links name their two ends; a model holds its own geometry
// and the properties of its camera or light (Properties60, without the
// label column of Properties70); the animation sits under each take as
// nested channels of keys ("Transform" > "T" > "X", "Key: time,value,L");
// the frame rate and time line under "Version5".
#pragma once

#include <vector>

#include "interchange/fbxtree.h"

// Rewrites a tree of that model in place into the newer one the importer
// reads: numbered objects under "Objects" (a geometry and a node attribute
// of their own for each model that holds them), "C" links by number,
// animation stacks, layers, curve nodes and curves from the takes, the
// timing and ambient colour in "GlobalSettings" and the current take as the
// document's active stack. Links that name no object, keys that do not
// parse and objects of kinds the importer does not read are left out.
void UpgradeFbx6Tree(std::vector<FbxRecord>* top);
