// Export All: the scene's export stages, each naming one exporter, its own
// settings, a tagged output file name, an enable flag and exportable
// overrides, run one after another. The stages are the children of the
// scene source's Current / "Exporters" preset, run in child order.
#pragma once

#include <functional>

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
// template expanded, with the exporter's extension. The folder is made. A
// null stage writes where the exporter's default template says.
void StageOutputPath(QilI* scene, const WFPreset* stage, int index, Str* path);
// Runs one stage with RunExporterScript `mode` (1 again with the stage's
// settings, 2 settings only). The scene's export file and type are set for
// the run and put back afterwards. `stage` is replaced by the preset that
// carries the stage's uid afterwards. In batch mode problems are appended
// to `errors` (when given), otherwise shown. Nonzero when the export
// completed.
int RunExportStage(QilI* scene, WFPreset** stage, int mode, Str* errors);
// Runs exporter `index` of ExporterList with RunExporterScript `mode` into
// the path `makePath` gives, which it makes with the scene's export type
// already naming the exporter; the scene's export type and file are set for
// the run and put back afterwards. `beforeRun` (may be empty) runs between.
int RunExporterWithExportFields(QilI* scene, int index, const std::function<void(Str* path)>& makePath, int mode,
                                WFPreset** preset, const std::function<void()>& beforeRun = nullptr);
// The frame of a multi-export run: outside batch mode one undo step,
// "Multi-export", the views updated and a summary line logged. `runAll`
// runs the exporters, appends each one run's name and "; " to `names`, and
// gives how many completed, which this answers.
int RunAsMultiExport(QilI* scene, const std::function<int(Str* names)>& runAll);
// Runs every enabled stage in child order; the number that completed.
// Outside batch mode the run is one undo step, "Multi-export", and a
// summary line is logged.
int RunMultiExport(QilI* scene, Str* errors);
