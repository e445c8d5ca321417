// The ARRI MXF library as the ARRI helper calls it: our own statement of
// its C interface (the library itself is ARRI's and not part of this
// program). The helper binds these names at run time (arrilibs.h); the
// library reads a file only through the clip's callbacks.
#pragma once

#include <cstdint>

extern "C" {

// Where a read starts: `offset` from the start, or with origin 1 from the
// end (an offset of 0 or below).
struct arrimxf_position {
  int64_t offset;
  int32_t origin;
};
constexpr int32_t kArriMxfFromEnd = 1;

// The library's buffer that a read fills. For a content package the
// caller sets data and capacity, and arrimxf_get_cp_data fills the rest:
// the picture item's value length and its image start and end offsets.
struct arrimxf_media_buffer {
  uint8_t* data;
  uint64_t capacity;
  uint64_t pictureValueLength;
  uint32_t imageStartOffset;
  uint32_t imageEndOffset;
};

// Reads `size` bytes at `position` into buffer->data + bufferOffset; the
// bytes read, 0 at the end of the file.
typedef int64_t (*arrimxf_read_callback)(arrimxf_media_buffer* buffer, uint64_t bufferOffset,
                                         arrimxf_position position, uint64_t size, void* user);
// Stores the file's size; 0.
typedef int32_t (*arrimxf_size_callback)(int64_t* size, void* user);

// Twelve words; the helper sets only the read and size callbacks, the user
// pointer and the minimum I/O size (1: no alignment). Without allocation
// callbacks the library allocates its own buffers.
struct arrimxf_callbacks {
  arrimxf_read_callback read;
  arrimxf_size_callback size;
  void* allocate;
  void* release;
  void* user;
  uint64_t minimumIo;
  void* reserved[6];
};
static_assert(sizeof(arrimxf_callbacks) == 12 * sizeof(void*), "twelve words");

// Per-file buffer size, then the library's further sizes and switches.
struct arrimxf_settings {
  uint32_t words[6];
};

struct arrimxf_rational {
  uint32_t numerator;
  uint32_t denominator;
};

typedef uint8_t arrimxf_label[16];

// The ARRIRAW sub-descriptor of the picture essence descriptor.
struct arrimxf_arriraw_descriptor {
  uint8_t reserved0[16];
  arrimxf_label imageProcessingModel;  // 16
  arrimxf_label colorimetricDataSet;   // 32
  uint8_t flipPresent, flip, flopPresent, flop;  // 48
  uint8_t reserved1;
  arrimxf_label colorFilterArrayLayout;  // 53
  uint8_t calibrationPresent;            // 69
  uint8_t reserved2[2];
  uint32_t calibrationSize;  // 72
  uint32_t reserved3;
  const uint8_t* calibration;  // 80
  uint8_t reserved4[264];
  uint8_t versionPresent;  // 352
  uint8_t reserved5[3];
  uint16_t version[64];  // 356, UTF-16, NUL-terminated within
};

struct arrimxf_texture_descriptor {
  uint8_t reserved0[17];
  uint8_t temporalProcessingApplied;  // 17
  uint8_t reserved1[6];
  uint8_t noiseReductionOn;         // 24
  uint8_t noiseStrengthPresent;     // 25
  uint8_t reserved2[2];
  float noiseStrength;              // 28
  float sharpness;                  // 32
  float detail;                     // 36
  uint8_t reserved3[248];
  uint32_t textureSize;  // 288
  uint32_t reserved4;
  const uint8_t* texture;  // 296
};

// One TBCC forward data set of the colour sub-descriptor.
struct arrimxf_tbcc_set {
  uint32_t size;
  uint32_t reserved;
  const uint8_t* bytes;
};
constexpr uint32_t kArriMxfTbccSets = 16;
constexpr uint32_t kArriMxfTbccMapBytes = 1024;

struct arrimxf_color_descriptor {
  uint8_t reserved0[321];
  arrimxf_label colorPrimaries;          // 321
  arrimxf_label transferCharacteristic;  // 337
  uint8_t reserved1[3855];
  uint32_t tbccMapBytes;  // 4208
  uint32_t reserved2;
  uint32_t tbccSetCount;  // 4216
  uint32_t reserved3;
  arrimxf_tbcc_set tbccSets[kArriMxfTbccSets];  // 4224
  uint8_t tbccMap[kArriMxfTbccMapBytes];        // 4480
};

// The picture essence descriptor.
struct arrimxf_picture_descriptor {
  uint8_t reserved0[48];
  uint32_t storedHeight;  // 48
  uint32_t storedWidth;   // 52
  arrimxf_rational aspectRatio;
  uint32_t sampledWidth, sampledHeight, sampledXOffset, sampledYOffset;  // 64
  uint32_t displayHeight, displayWidth, displayXOffset, displayYOffset;  // 80
  uint8_t reserved1[32];
  arrimxf_label pictureEssenceCoding;  // 128
  uint8_t reserved2[96];
  const arrimxf_arriraw_descriptor* arriRaw;  // 240
  const arrimxf_texture_descriptor* texture;  // 248
  const arrimxf_color_descriptor* color;      // 256
};

// The content-package layout: where the picture bytes lie in each package.
struct arrimxf_cp_sizes_record {
  uint32_t videoElementOffset;
  uint32_t videoItemHeaderSize;
  uint32_t reserved[9];
};
static_assert(sizeof(arrimxf_cp_sizes_record) == 44, "44 bytes");

// A frame's dynamic metadata record (arrimeta.h reads its fields).
struct arrimxf_dynamic_metadata {
  uint8_t bytes[452];
};
struct arrimxf_block {
  const uint8_t* data;
  uint64_t size;
};

// One descriptive metadata set: a JSON document.
struct arrimxf_descriptive_set {
  uint8_t reserved[16];
  const char* json;
  uint64_t length;
};
struct arrimxf_descriptive_list {
  uint32_t count;
  const arrimxf_descriptive_set* sets;
};

struct arrimxf_file;

// Video essence types as the library reports them.
enum : uint32_t {
  kArriMxfArriRaw = 1,
  kArriMxfArriRawHde = 2,
  kArriMxfMpeg = 3,
  kArriMxfProRes = 5,
};
constexpr int32_t kArriMxfOpenMode = 6;

// Entry points, each bound by this name; negative results are failures.
typedef int32_t (*arrimxf_init_fn)(const arrimxf_settings* settings);
typedef void (*arrimxf_shutdown_fn)();
typedef arrimxf_file* (*arrimxf_open_fn)(int32_t mode, int32_t* error,
                                         const arrimxf_callbacks* callbacks);
typedef int32_t (*arrimxf_close_fn)(arrimxf_file* file);
typedef int32_t (*arrimxf_get_duration_fn)(arrimxf_file* file, uint64_t* frames);
typedef int32_t (*arrimxf_get_essence_types_fn)(arrimxf_file* file, uint32_t* video,
                                                uint32_t* sound);
typedef int32_t (*arrimxf_get_framerate_fn)(arrimxf_file* file, arrimxf_rational* rate,
                                            uint32_t* extra1, uint32_t* extra2);
typedef int32_t (*arrimxf_picture_essence_descriptor_get_fn)(
    arrimxf_file* file, const arrimxf_picture_descriptor** descriptor);
typedef int32_t (*arrimxf_cp_sizes_fn)(arrimxf_file* file, arrimxf_cp_sizes_record* sizes);
typedef int32_t (*arrimxf_get_cp_offset_fn)(arrimxf_file* file, uint64_t frame, uint64_t* offset);
typedef int32_t (*arrimxf_get_cp_length_fn)(arrimxf_file* file, uint64_t frame, uint32_t* length);
typedef int32_t (*arrimxf_get_cp_data_fn)(arrimxf_file* file, uint64_t frame,
                                          arrimxf_media_buffer* buffer);
typedef int32_t (*arrimxf_descriptive_metadata_get_fn)(arrimxf_file* file,
                                                       const arrimxf_descriptive_list** list);
typedef int32_t (*arrimxf_get_cp_metadata_offset_fn)(arrimxf_file* file, uint64_t frame,
                                                     uint64_t* offset, uint64_t* size);
typedef int32_t (*arrimxf_dyn_metadata_fn)(arrimxf_file* file, const arrimxf_block* block,
                                           const arrimxf_dynamic_metadata** record);
// UTF-16 text, NUL-terminated, into at most `size` bytes of `out`.
typedef int32_t (*arrimxf_metadata_convert_utf16_to_cstr_fn)(const uint16_t* text, char* out,
                                                              uint32_t size);

}  // extern "C"

extern "C" {

// The clip's timecode descriptor, as the library lays it out.
struct arrimxf_timecode_descriptor {
  arrimxf_rational sampleRate;  // picture sample rate
  uint16_t roundedBase;         // rounded timecode base
  uint16_t reserved;
  uint8_t dropFrame;            // 0 or 1
};

// One identification record (844 bytes); the timestamp at 824 is year
// (big-endian), month, day, hour, minute, second, quarter-milliseconds.
struct arrimxf_identification {
  uint8_t bytes[844];
};

typedef int32_t (*arrimxf_get_start_timecode_fn)(arrimxf_file* file, uint64_t* count);
typedef int32_t (*arrimxf_timecode_descriptor_get_fn)(
    arrimxf_file* file, const arrimxf_timecode_descriptor** descriptor);
typedef int32_t (*arrimxf_get_number_of_identifications_fn)(arrimxf_file* file, uint32_t* n);
typedef int32_t (*arrimxf_identifications_get_fn)(arrimxf_file* file,
                                                  arrimxf_identification* records);

}  // extern "C"

#include <cstddef>
static_assert(offsetof(arrimxf_arriraw_descriptor, flipPresent) == 48, "layout");
static_assert(offsetof(arrimxf_arriraw_descriptor, colorFilterArrayLayout) == 53, "layout");
static_assert(offsetof(arrimxf_arriraw_descriptor, calibrationSize) == 72, "layout");
static_assert(offsetof(arrimxf_arriraw_descriptor, calibration) == 80, "layout");
static_assert(offsetof(arrimxf_arriraw_descriptor, versionPresent) == 352, "layout");
static_assert(offsetof(arrimxf_arriraw_descriptor, version) == 356, "layout");
static_assert(offsetof(arrimxf_texture_descriptor, noiseStrength) == 28, "layout");
static_assert(offsetof(arrimxf_texture_descriptor, textureSize) == 288, "layout");
static_assert(offsetof(arrimxf_texture_descriptor, texture) == 296, "layout");
static_assert(offsetof(arrimxf_color_descriptor, colorPrimaries) == 321, "layout");
static_assert(offsetof(arrimxf_color_descriptor, tbccMapBytes) == 4208, "layout");
static_assert(offsetof(arrimxf_color_descriptor, tbccSetCount) == 4216, "layout");
static_assert(offsetof(arrimxf_color_descriptor, tbccSets) == 4224, "layout");
static_assert(offsetof(arrimxf_color_descriptor, tbccMap) == 4480, "layout");
static_assert(offsetof(arrimxf_picture_descriptor, sampledWidth) == 64, "layout");
static_assert(offsetof(arrimxf_picture_descriptor, displayHeight) == 80, "layout");
static_assert(offsetof(arrimxf_picture_descriptor, pictureEssenceCoding) == 128, "layout");
static_assert(offsetof(arrimxf_picture_descriptor, arriRaw) == 240, "layout");
static_assert(offsetof(arrimxf_picture_descriptor, color) == 256, "layout");
