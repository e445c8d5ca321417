// The exportable overrides of an export stage: a preset of values named
// after scene items ("Camera01", "Mesh.Ground", "All Lights", ...), each 1
// (export) or 0 (do not export), written into the items' exported flags
// before the stage's exporter runs. Unlisted items keep their flags.
#pragma once

#include "core/str.h"

class QilI;
class WFPreset;

// Writes the flags the values of `overrides` ask for. A name that matches
// nothing adds "Nothing named %s!\n" to `messages`, one that matches more
// than one item "Multiple objects named %s!\n" (all of them are set). The
// caller holds the scene change.
void ApplyExportableOverrides(QilI* scene, WFPreset* overrides, Str* messages);
