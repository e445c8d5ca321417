// The source pixel formats of frame replies and their conversion to the
// wire formats, one pass per row.
#pragma once

#include <cstdint>

// The wire format code (0-3) of a source format, or -1 for a code no
// decoder uses.
int AdvWireFormat(int32_t source);
// Bytes per pixel of the source format; 0 for an unknown code.
int AdvSourceBytes(int32_t source);
// Converts one row of `width` pixels from `source` into wire bytes
// (AdvBytesPerPixel(AdvWireFormat(source)) per pixel). Wire formats are
// copied as they are.
void AdvConvertRow(int32_t source, const uint8_t* from, uint8_t* to, int width);
