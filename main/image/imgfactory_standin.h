// Stand-in for the image factory of the file readers until they provide it:
// a new buffer of the same class and size as the given one.
#pragma once

class ImgBuffer;

// A new buffer (count 0) of like's class and size with like's metadata and
// no alpha plane; its pixels are unspecified. Null when memory runs out.
ImgBuffer* NewImgBufferLike(ImgBuffer* like);
