/*
 * Defines the camera screen writer with an empty body.
 */
#include "interchange/abcwriter_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

void WriteAbcCameraScreen(AbcExportContext*, int, AbcOObject*) {}

