// Stand-in for the image preprocessor's frame entry until the preprocessor
// is built: frames pass through unchanged, whatever their spec asks for.
#pragma once

class ImgBuffer;
struct PrepSpecHolder;

// The input image itself (keepInput 0: consumed), or a duplicate of it
// (keepInput 1); null only when a duplicate cannot be made.
ImgBuffer* PreprocessFrame(PrepSpecHolder* holder, int windowFlag, ImgBuffer* img, int keepInput);
