#include "interchange/abcwriter_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

void WriteAbcTrackers(AbcExportContext*, int, AbcOObject*, int) {}

void WriteAbcCameraScreen(AbcExportContext*, int, AbcOObject*) {}

