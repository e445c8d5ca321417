// The compositing host's effect interface as this plug-in uses it: commands,
// the in- and out-data records, parameter definitions, worlds and pixels, the
// smart-render records, the suites it acquires by name and version, pixel
// formats, flags and error codes. Only what the plug-in calls or fills is
// declared; the names follow the host's own. The records' layouts are ours:
// the test host in aeplugin/tests/ fills them the same way.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define PF_CALL __cdecl
#else
#define PF_CALL
#endif

extern "C" {

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef char A_char;
typedef int32_t PF_Err;
typedef int32_t PF_Fixed;  // 16.16 fixed point
typedef struct PF_ProgressInfo* PF_ProgPtr;
typedef int32_t PF_ParamIndex;
typedef int32_t PF_ParamValue;

// ---- Error codes --------------------------------------------------------
enum {
  PF_Err_NONE = 0,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 513,
  PF_Err_INVALID_CALLBACK = 516,
};

// ---- Commands ------------------------------------------------------------
typedef A_long PF_Cmd;
enum {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
};

// ---- Out flags -------------------------------------------------------------
enum : A_long {
  PF_OutFlag_USE_OUTPUT_EXTENT = 1L << 6,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1L << 8,
  PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25,
};
enum : A_long {
  PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1L << 3,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1L << 27,
};

// Packs a version as the host reads my_version and the PiPL's version word.
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };
#define PF_VERSION(vers, subvers, bugvers, stage, build)                         \
  ((((vers)&0x7F) << 19) | (((subvers)&0x0F) << 15) | (((bugvers)&0x0F) << 11) | \
   (((stage)&0x03) << 9) | ((build)&0x1FF))

// ---- Pixels, rectangles and worlds -----------------------------------------
struct PF_Pixel8 {
  uint8_t alpha, red, green, blue;
};
struct PF_Pixel16 {
  uint16_t alpha, red, green, blue;
};
struct PF_PixelFloat {
  float alpha, red, green, blue;
};
typedef void* PF_PixelPtr;

struct PF_LRect {
  A_long left, top, right, bottom;
};
typedef PF_LRect PF_Rect;

// A world: width × height pixels, rows rowbytes apart from data.
struct PF_LayerDef {
  PF_PixelPtr data;
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  A_long dephault;  // as a layer parameter: the default layer
};
typedef PF_LayerDef PF_EffectWorld;

typedef A_long PF_PixelFormat;
enum : A_long {
  PF_PixelFormat_INVALID = 0,
  PF_PixelFormat_ARGB32 = 1,
  PF_PixelFormat_ARGB64 = 2,
  PF_PixelFormat_ARGB128 = 3,
};

// ---- Parameters --------------------------------------------------------------
enum : A_long {
  PF_Param_LAYER = 0,
  PF_Param_POPUP = 7,
};
// The layer parameter's "no layer" default.
enum : A_long { PF_LayerDefault_NONE = 0 };

struct PF_PopupDef {
  PF_ParamValue value;
  A_short num_choices;
  A_short dephault;
  const A_char* namesptr;  // choice names, '|' between them
};

enum { PF_MAX_EFFECT_PARAM_NAME_LEN = 31 };

struct PF_ParamDef {
  A_long uu_id;  // four-character id
  A_long param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  union {
    PF_LayerDef ld;
    PF_PopupDef pd;
  } u;
};

// ---- Host callbacks in the in-data -----------------------------------------
struct PF_InteractCallbacks {
  PF_Err(PF_CALL* checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                                  A_long time_step, A_u_long time_scale, PF_ParamDef* param);
  PF_Err(PF_CALL* checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err(PF_CALL* add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
};

struct PF_ANSICallbacks {
  A_long(PF_CALL* sprintf)(A_char* buffer, const A_char* format, ...);
  A_char*(PF_CALL* strcpy)(A_char* dest, const A_char* src);
};

struct PF_UtilCallbacks {
  PF_ANSICallbacks ansi;
  // The address of a 16-bit world's first pixel (pixels is unused: null).
  PF_Err(PF_CALL* get_pixel_data16)(PF_EffectWorld* world, PF_PixelPtr pixels, PF_Pixel16** pixP);
};

// The suite broker: suites are acquired and released by name and version.
struct SPBasicSuite {
  int32_t(PF_CALL* AcquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t(PF_CALL* ReleaseSuite)(const char* name, int32_t version);
};

struct PF_InData {
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  A_long current_time;
  A_long time_step;
  A_u_long time_scale;
  SPBasicSuite* pica_basicP;
};

enum { PF_MAX_RETURN_MSG_LEN = 255 };

struct PF_OutData {
  A_u_long my_version;
  A_long num_params;
  A_long out_flags;
  A_long out_flags2;
  A_char return_msg[PF_MAX_RETURN_MSG_LEN + 1];
};

// ---- Sampling ------------------------------------------------------------------
struct PF_SampPB {
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
  PF_EffectWorld* src;
  A_long samp_behave;
};

// ---- Smart pre-render and render -------------------------------------------
enum : A_long {
  PF_ChannelMask_ALPHA = 0x1,
  PF_ChannelMask_RED = 0x2,
  PF_ChannelMask_GREEN = 0x4,
  PF_ChannelMask_BLUE = 0x8,
  PF_ChannelMask_ARGB = 0xF,
};
enum : A_long { PF_Field_FRAME = 0 };

struct PF_RenderRequest {
  PF_LRect rect;
  A_long field;
  A_long channel_mask;
  bool preserve_rgb_of_zero_alpha;
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_long ref_width;
  A_long ref_height;
};

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
};

struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_long flags;
  void* pre_render_data;
};

struct PF_PreRenderCallbacks {
  PF_Err(PF_CALL* checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                                  const PF_RenderRequest* req, A_long what_time, A_long time_step,
                                  A_u_long time_scale, PF_CheckoutResult* result);
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderCallbacks {
  PF_Err(PF_CALL* checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id,
                                         PF_EffectWorld** pixels);
  PF_Err(PF_CALL* checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderCallbacks* cb;
};

// ---- Suites, by name and version ------------------------------------------------
#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
struct PF_WorldSuite2 {
  PF_Err(PF_CALL* PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
struct PF_ANSICallbacksSuite1 {
  double(PF_CALL* sin)(double x);
};

#define kPFPixelDataSuite "PF Pixel Data Suite"
#define kPFPixelDataSuiteVersion1 1
struct PF_PixelDataSuite1 {
  PF_Err(PF_CALL* get_pixel_data_float)(PF_EffectWorld* world, PF_PixelPtr pixels,
                                        PF_PixelFloat** pixP);
};

// The per-pixel function of the iterate suites: called for each pixel of the
// area with its coordinates, the source pixel (none without a source world)
// and the output pixel.
typedef PF_Err(PF_CALL* PF_Iterate16Func)(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                          PF_Pixel16* out);
typedef PF_Err(PF_CALL* PF_IterateFloatFunc)(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                             PF_PixelFloat* out);

#define kPFIterate16Suite "PF iterate16 Suite"
#define kPFIterate16SuiteVersion1 1
struct PF_Iterate16Suite1 {
  PF_Err(PF_CALL* iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                           PF_Iterate16Func pix_fn, PF_EffectWorld* dst);
};

#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
struct PF_IterateFloatSuite1 {
  PF_Err(PF_CALL* iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                           PF_IterateFloatFunc pix_fn, PF_EffectWorld* dst);
};

#define kPFSampling8Suite "PF Sampling8 Suite"
#define kPFSampling8SuiteVersion1 1
struct PF_Sampling8Suite1 {
  PF_Err(PF_CALL* subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                   const PF_SampPB* params, PF_Pixel8* dst);
};

#define kPFSampling16Suite "PF Sampling16 Suite"
#define kPFSampling16SuiteVersion1 1
struct PF_Sampling16Suite1 {
  PF_Err(PF_CALL* subpixel_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                     const PF_SampPB* params, PF_Pixel16* dst);
};

#define kPFSamplingFloatSuite "PF SamplingFloat Suite"
#define kPFSamplingFloatSuiteVersion1 1
struct PF_SamplingFloatSuite1 {
  PF_Err(PF_CALL* subpixel_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                         const PF_SampPB* params, PF_PixelFloat* dst);
};

// The plug-in's one export.
typedef PF_Err(PF_CALL* PF_EntryPoint)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                       PF_ParamDef* params[], PF_LayerDef* output, void* extra);

}  // extern "C"
