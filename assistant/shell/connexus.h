// Connexus: the assistant's few web requests (the upload of session logs
// and the download of newer ground rules), a profile of the main program's
// HTTP client. What the profile adds: the Host line names the configured
// server, the answer must announce its length in a "Content-length:" line
// (at most 100 MiB; a body ended by a close alone fails), an empty download
// counts as one, and a download's rate is kept. Nothing is requested, and
// no socket opened, unless QUILLMERE_PARLUNE_SERVER names a server.
#pragma once

#include "core/base/str.h"
#include "core/http.h"

class Connexus : public HttpClient {
 public:
  Connexus();

  // Paths without their leading "/"; host is the server to connect to (the
  // callers pass ParluneServer()). The answer's body, malloc'ed and ended by
  // a 0 (the caller frees it), or null on any failure.
  char* HTTP_POST(const char* path, const char* body, const char* host);
  char* HTTP_GET_DATA(const char* path, const char* host);
  // The body into localFile, by way of a temporary file beside it, so a
  // failed download leaves the old file as it was; 1 on success, else 0.
  int HTTP_GET_FILE(const char* path, const char* localFile, const char* host);
  // Appends text with only letters, digits and "_" kept, a blank as "+".
  static void URLEncode(const char* text, Str& out);

  // Bytes per second of the last HTTP_GET_FILE: its length over the whole
  // seconds it took (at least one).
  double downloadRate = 0;

 private:
  // False, with nothing opened, while no server is configured.
  bool Ready();
};

// The maker's web server the assistant talks to: QUILLMERE_PARLUNE_SERVER,
// or "" when none is named.
const char* ParluneServer();
