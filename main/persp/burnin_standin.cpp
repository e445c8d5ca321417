/*
 * Scene, shot and frame are ignored; no reference count changes here.
 */
#include "persp/burnin_standin.h"

ImgBuffer* BurnInFrame(QilI*, int, int, ImgBuffer* image) { return image; }
