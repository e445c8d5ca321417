// The program's own small networks: one folder each under NNModels in the
// application folder, described by its nnconfig.txt, read once at start-up
// into a process-wide, afterwards read-only list.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct BackendModel;

struct NNModelInfo {
  std::string name;        // shown in the model choosers
  std::string folder;      // the identifier shots and trackers store
  std::string folderPath;
  std::string inputName;
  std::string minRangeName;
  std::string outputName;
  int kernelSize = 0;  // receptive field; (kernelSize - 1) / 2 is lost on each side
  int decimation = 0;
  int channelAxis = 0;  // 1 batch, channel, row, column; 3 channel last
  int nInpChan = 0;
  int nOutChan = 0;
  int kind = -1;  // bit 1 blip detection, bit 2 supervised tracking
  int gpuRequirement = -1;
  int parityRequirement = -1;  // of the input tile's sides: 0 even, 1 odd, -1 none
  int tileWidth = 128;
  int tileHeight = 128;
  int tilesPerBatch = 128;  // 0: all tiles of a frame in one call
  int slotCount = 0;        // run-time only
  int threadCount = 0;      // run-time only
  double minAmplitude = 0.02;
  double minContrast = 0.04;
  double blipDensity = 0.002;
  double supvSearch = 0.25;
  double supvReduction = 0.8;
  std::shared_ptr<BackendModel> backendModel;  // only in an evaluator's copy
};

// The bounds of a model's and a shot's tiling values.
constexpr int kMaxNNKernelSize = 255;
constexpr int kMaxNNTileSide = 2048;
constexpr int kMaxNNTilesPerBatch = 2048;

// The lines of a configuration file whose key is not known: how many, and
// the first one's number (from 1) and text.
struct NNUnknownLines {
  int count = 0;
  int firstLine = 0;
  std::string firstText;
};
// Reads one nnconfig.txt into info. False when the file cannot be opened,
// or a read of it fails (said; info and *unknown left as they were).
// Lines with an unknown key are counted into *unknown when given.
bool ReadNNModelConfig(const char* path, NNModelInfo* info, NNUnknownLines* unknown);
// The one warning about a file's unknown lines: the file, the first line
// and the count.
std::string NNUnknownLinesText(const char* path, const NNUnknownLines& unknown);
// Why the model cannot be run safely (a tile, kernel, batch, amplitude or
// density outside what the tiling and the peak histogram can take), or ""
// when it can.
std::string NNModelProblem(const NNModelInfo& info);

class NNModelList {
public:
  // Scans AppFolder/NNModels once; does nothing when models are listed.
  static void Load();
  // The same over another folder (tests), replacing the list.
  static void LoadFrom(const std::string& modelsFolder);
  // Models whose kind shares a bit with mask; -1 counts all.
  static int CountOfKind(int mask);
  // The folder of the n-th such model, or "".
  static std::string NameOfKind(int n, int mask);
  // The first model of non-zero kind with this folder, or none.
  static const NNModelInfo* Find(const std::string& folder);
  // Display names of the models of a kind, in list order.
  static std::vector<std::string> NamesOfKind(int mask);
};
