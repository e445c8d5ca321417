#pragma once
// A new heap text (free it) holding the UTF-8 form of a code-page 1252 text.
char* Cp1252ToUtf8(const char* text);
