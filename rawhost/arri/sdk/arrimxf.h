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

// The library's buffer that a read fills.
struct arrimxf_media_buffer {
  uint8_t* data;
  uint64_t capacity;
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

// What the helper reads of the picture essence descriptor.
struct arrimxf_picture_descriptor {
  uint32_t storedWidth;
  uint32_t storedHeight;
  arrimxf_rational aspectRatio;
};

// The content-package layout: where the picture bytes lie in each package.
struct arrimxf_cp_sizes_record {
  uint8_t bytes[44];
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
