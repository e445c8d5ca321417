/* What the PiPL resource (aemapper.rc) and GlobalSetup both declare. Plain
   macros only: the resource compiler reads this file too. */
#ifndef AEPLUGIN_EFFECTINFO_H
#define AEPLUGIN_EFFECTINFO_H

/* Version 1.4, fix level 0, release stage, build 1, packed as the host reads it. */
#define AEMAPPER_MAJOR_VERSION 1
#define AEMAPPER_MINOR_VERSION 4
#define AEMAPPER_BUG_VERSION 0
#define AEMAPPER_BUILD_VERSION 1
#define AEMAPPER_VERSION 0x000A0601L

/* USE_OUTPUT_EXTENT | DEEP_COLOR_AWARE */
#define AEMAPPER_OUT_FLAGS 0x02000040L
/* PARAM_GROUP_START_COLLAPSED_FLAG | SUPPORTS_SMART_RENDER | FLOAT_COLOR_AWARE |
   SUPPORTS_THREADED_RENDERING */
#define AEMAPPER_OUT_FLAGS2 0x08001408L

#define AEMAPPER_PIPL_ID 16000

#endif
