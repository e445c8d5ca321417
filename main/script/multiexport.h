// Export All: the scene's export stages, each naming one exporter, its own
// settings, a tagged output file name, an enable flag and exportable
// overrides, run one after another. The stages are the children of the
// scene source's Current / "Exporters" preset, run in child order.
#pragma once

#include "core/base/str.h"

class QilI;
class WFPreset;

// The scene source's "Exporters" preset; null when there is none (it is
// created only inside an open store transaction).
WFPreset* GetMultiExportStages();
// The index of the exporter of exactly that title in ExporterList, or -1.
int FindExporterIndex(const char* name);
// Sets `out` to the output template of exporter `name` (may be null): the
// folder preference "Exporter: " + name, else "Multi-Export Files", else
// "<EXPORTS>/<SHOTNAME>". 1 when a folder preference supplied it.
int GetDefaultExportSpec(const char* name, Str* out);
// Where a stage of exporter `index` of ExporterList writes now: its tagged
// template expanded, else its plain name, else the exporter's default
// template expanded, with the exporter's extension. The folder is made.
void StageOutputPath(QilI* scene, const WFPreset* stage, int index, Str* path);
// Runs one stage with RunExporterScript `mode` (1 again with the stage's
// settings, 2 settings only). The scene's export file and type are set for
// the run and put back afterwards. `stage` is replaced by the preset that
// carries the stage's uid afterwards. In batch mode problems are appended
// to `errors` (when given), otherwise shown. Nonzero when the export
// completed.
int RunExportStage(QilI* scene, WFPreset** stage, int mode, Str* errors);
// Runs every enabled stage in child order; the number that completed.
// Outside batch mode the run is one undo step, "Multi-export", and a
// summary line is logged.
int RunMultiExport(QilI* scene, Str* errors);
