// What the scene object's training-data and detector members ask of the machine-learning
// host above the interpreter. Start-up installs the entries; without them
// "SaveANN" writes nothing (an empty path), "ExplodeANN" answers -1 and
// "StartANNUpload" 0.
#pragma once

#include <string>

class HttpClient;
class QilI;
class Tamsel;
class TmsRef;

struct TrainingDataHooks {
  // Writes the scene's training data into the folder (made when missing);
  // the file's path, empty on failure.
  std::string (*save)(QilI* scene, const char* folder) = nullptr;
  // The images of a training-data file as BMP files beside it: 1 done, -1
  // when the file cannot be read or is not a training-data file.
  int (*explode)(const char* path) = nullptr;
  // Starts sending the folder's training-data files on a thread of its
  // own: 1 started, 0 when one runs already, the folder is missing, or the
  // user has not agreed to uploads or named no server.
  int (*startUpload)(const char* folder) = nullptr;
};

void InstallTrainingDataHooks(const TrainingDataHooks& hooks);

// Gives a client the limits of the scripts' HTTP members: 30 s to connect,
// and 30 s for the whole exchange.
void ConfigureScriptHttpClient(HttpClient* client);
// Test seam: the connection and whole-request limits of the scripts' HTTP
// members in milliseconds (0 restores 30 s).
void SetScriptHttpTimeoutForTests(int ms);

// The scene object's "AprilTagDetector" makes its object through this entry
// (the detector's library sits above the interpreter): `family` is the
// script's number, 1 to 8, any other the Standard41h12 family. Without it
// the member gives nothing.
void InstallAprilDetectorMaker(TmsRef* (*make)(Tamsel* interp, int family, int line));
