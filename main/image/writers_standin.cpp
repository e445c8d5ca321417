// Stand-ins for the writers not built yet: see the header.
#include "image/writers_standin.h"

BaseMovieOutput* NewSGIMovieOutputStandIn() { return nullptr; }
BaseMovieOutput* NewTargaMovieOutputStandIn() { return nullptr; }
