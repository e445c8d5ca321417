/*
 * Asking for the multi-export configuration does nothing and ignores the scene.
 */
#include "script/exporters_standin.h"

void ConfigureMultiExport(QilI*) {}
