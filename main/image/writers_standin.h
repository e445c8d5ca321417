// Stand-ins for the image writers not built yet: each makes no writer, so
// the writer choice answers null for their extensions as for an unknown
// one. They go as their formats land.
#pragma once

class BaseMovieOutput;

BaseMovieOutput* NewSGIMovieOutputStandIn();
BaseMovieOutput* NewTargaMovieOutputStandIn();
