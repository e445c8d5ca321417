// The assistant's HTTP client for its cloud features, until the link to
// the maker's server is built: a thin profile of the main program's
// HTTP/1.0 client. Bodies are malloc'ed texts the caller frees.
#pragma once

#include "core/base/str.h"
#include "core/http.h"

class Connexus {
 public:
  // The body into the file (through a file beside it); non-zero on success.
  int HTTP_GET_FILE(const char* request, const char* localPath, const char* host);
  char* HTTP_GET_DATA(const char* request, const char* host);
  char* HTTP_POST(const char* request, const char* body, const char* host);
  // Appends the text with every byte but letters, digits and "_" as "%XX",
  // a blank as "+".
  static void URLEncode(const char* text, Str& out);

  HttpClient http;
};
