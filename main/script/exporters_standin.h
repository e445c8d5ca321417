// Stand-in for the multi-export configuration dialog until it is built.
#pragma once

class QilI;

// The multi-export configuration dialog.
void ConfigureMultiExport(QilI* scene);
