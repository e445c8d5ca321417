// Stands in for the machine-learning host's training-data files until it
// is built: no training data is written or taken apart here, and the
// upload sends only what it can tell is a training-data file of ours.
//
// Scene images leave the machine only when the user has agreed to uploads
// (the "Send crashes/usage?" preference set to Yes) and a server is named
// in QUILLMERE_TRAINING_SERVER; there is no built-in address.
#pragma once

#include <string>

// The first bytes of every training-data file.
constexpr char kTrainingDataMagic[] = "QuillANN";

struct TrainingUploadSettings {
  // 1 when the user agreed to uploads; null reads the preference.
  int (*consent)() = nullptr;
  // The server's host; empty reads QUILLMERE_TRAINING_SERVER.
  std::string host;
};
void SetTrainingUploadSettings(const TrainingUploadSettings& settings);

// Starts the upload of the folder's training-data files ("ann*.ann" that
// begin with the magic) on a detached thread: each is posted as a form of
// "crc", "fname" and "content" (Base64), and deleted once the server
// answers with its CRC-32 in decimal; such a file older than 30 days is
// deleted unsent. Nothing else in the folder is read or deleted. 1 when
// started; 0 when an upload runs already, the folder does not exist, or
// there is no consent or no server.
int StartTrainingDataUpload(const char* folder);
bool TrainingUploadRunning();

// Installs the upload as the scripts' "StartANNUpload" (start-up).
void InstallTrainingDataStandIn();
