// The older build's Export Multiple: each entry of the scene's multi-export
// list run with its exporter, in list order, into the exporter's default
// output file, its addition making that file's folder (one ending in "/" or
// "\") or a suffix of its name. Entries naming no exporter are skipped.
#pragma once

#include <string>

#include "core/base/str.h"

class QilI;

// Where an entry's run writes, from the default output path (folder, name
// and extension): a folder addition (its last character dropped; relative
// to the default folder unless absolute) takes the default's place, any
// other addition is appended to the name.
std::string ExportPathWithAddition(const std::string& defaultPath, const std::string& addition);
// The number of exporters that completed; the run is one undo step,
// "Multi-export", outside batch mode. `errors` is the batch service's: the
// exporters report for themselves, and a skipped entry is no problem.
int RunMultiExportList(QilI* scene, Str* errors);
