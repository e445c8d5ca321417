// Stand-ins for the shot's frame-number offset until the shot image list is
// built.
#include "scene/shotaxs.h"

#include "scene/types/fields.h"
#include "scene/qili.h"
