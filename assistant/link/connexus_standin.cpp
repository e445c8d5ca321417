/*
 * Passes the assistant's GET, POST and download calls straight to the shared HTTP client, and
 * encodes text for use in a request.
 */
#include "assistant/link/connexus_standin.h"

#include <cctype>
#include <cstdio>

int Connexus::HTTP_GET_FILE(const char* request, const char* localPath, const char* host) {
  return http.Download(request, localPath, host, nullptr);
}

char* Connexus::HTTP_GET_DATA(const char* request, const char* host) {
  return http.Get(request, host, nullptr);
}

char* Connexus::HTTP_POST(const char* request, const char* body, const char* host) {
  return http.Post(request, body, host, nullptr);
}

void Connexus::URLEncode(const char* text, Str& out) {
  // Bytes are read as unsigned because isalnum is undefined for negative values; null text appends
  // nothing. A plus sign becomes %2B, distinct from a blank.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (std::isalnum(*p) || *p == '_') {
      out.AppendChar(static_cast<char>(*p));
    } else if (*p == ' ') {
      out.AppendChar('+');
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", *p);
      out.Append(hex);
    }
  }
}
