// Sending a folder's training files to the maker, in the background: one
// POST per file, a file the server confirms is deleted, and files older than
// 30 days are deleted whether sent or not. Nothing is sent or deleted while
// no upload server is set (the default).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The server's host name; empty means QUILLMERE_TRAINING_SERVER, and
// uploads are off when that is unset too.
void SetTrainingUploadServer(const std::string& host);
std::string TrainingUploadServer();

// Sends one request body; answers the response body, or false on failure.
using TrainingPoster = std::function<bool(const std::string& body, std::string* answer)>;

// The multipart body of one file: its bytes followed by their CRC-32.
std::string TrainingUploadBody(const std::string& fileName, const std::string& bytes, uint32_t* crc);

// One pass of the upload over the folder, on the calling thread, at the
// given time (seconds since the epoch); rescans while anything is deleted.
// Only files that start "QuillANN" and hold at most 64 MiB are touched.
void RunTrainingUpload(const std::string& folder, const TrainingPoster& post, int64_t now);

// The user's answer to uploads: 1 agreed. Start-up installs the reader of
// the "Send crashes/usage?" preference; without one nothing is ever sent.
void SetTrainingUploadConsent(int (*consent)());

// 1 when the background upload was started; 0 when the user has not agreed
// to uploads, one is running, the folder does not exist or no server is set.
int StartTrainingUpload(const std::string& folder);
// Tests only: the poster of the background upload (empty: HTTP).
void SetTrainingPosterForTests(TrainingPoster post);
bool TrainingUploadRunning();
