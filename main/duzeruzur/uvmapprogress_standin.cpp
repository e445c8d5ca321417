/*
 * Passes data to the worker and returns its answer unchanged, needing neither scene, parent nor
 * progress.
 */
#include "duzeruzur/uvmapprogress_standin.h"

int RunUVMapProgress(QilI*, HWND, UVMapProgress*, int (*worker)(void* data), void* data) { return worker(data); }
