// Marks the functions libNerova exports beside its entries (the library is
// built with hidden visibility; nerova.map lists the same names).
#pragma once

#define NEROVA_EXPORT __attribute__((visibility("default")))
