/*
 * Renders one frame by preparing a MapRenderContext and letting the host's iterate suite call a
 * row function from renderrows for each output row. RenderMapped acquires the suites, fills in the
 * worlds and samplers, and passes the context to RenderFrame, which adds the filter, weight tables
 * and coordinate transform before iteration starts. The context lives on RenderMapped's stack and
 * the rows receive its address, so it has to stay unchanged while they run.
 */
#include "aeplugin/rendermapped.h"

#include <cstring>
#include <initializer_list>

#include "aeplugin/renderrows.h"
#include "aeplugin/suiteset.h"

namespace {

constexpr float kSixteenBitOne = 1.0f / 32768.0f;  // 32768 is 1.0 in a 16-bit channel

constexpr char kEightBitMessage[] =
    "The project settings must have a pixel depth set to 16 bits or 32 bit floating point, please "
    "update it.";

// The three worlds are read with the output's pixel layout, so they must all
// have it.
PF_Err FormatOfWorlds(const PF_WorldSuite2* worlds, const MapRenderContext& ctx,
                      PF_PixelFormat* format) {
  if (worlds->PF_GetPixelFormat(ctx.outputWorld, format)) return PF_Err_INVALID_CALLBACK;
  for (const PF_EffectWorld* w : {ctx.mapWorld, ctx.imageWorld}) {
    PF_PixelFormat other = PF_PixelFormat_INVALID;
    if (worlds->PF_GetPixelFormat(w, &other)) return PF_Err_INVALID_CALLBACK;
    if (other != *format) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return PF_Err_NONE;
}

// channelOne is the factor that brings a stored channel to the 0 to 1 range, folded into the
// scales so that rows multiply once. In a 16-bit project with a 1920 × 1080 image, red 16384 gives
// 16384 × 1920 / 32768 - 0.5 = 959.5, the middle of the image. Green 0 gives y = 1079.5 and green
// 32768 gives -0.5, hence the negative y scale.
void SetTransform(MapRenderContext& ctx, float channelOne) {
  const float w = float(ctx.imageWorld->width);
  const float h = float(ctx.imageWorld->height);
  ctx.xScale = w * channelOne;
  ctx.yScale = -(h * channelOne);
  ctx.xOffset = -0.5f;
  ctx.yOffset = h - 0.5f;
}

PF_Err RenderFrame(MapRenderContext& ctx, const PF_WorldSuite2* worlds,
                   const PF_ANSICallbacksSuite1* ansi, PF_OutData* out_data) {
  // The filter and tables are settled before the pixel format is looked at, so a bad filter value
  // or a missing sine is reported even in an 8-bit project, ahead of its message.
  PF_Err err = ReadFilterType(ctx.inData, &ctx.filter);
  if (err) return err;
  ctx.tables = GetResamplingTables(ansi);
  if (!ctx.tables) return PF_Err_INVALID_CALLBACK;
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  err = FormatOfWorlds(worlds, ctx, &format);
  if (err) return err;
  // One column wide and as tall as the output: the host then calls the row function once per row,
  // and that function fills the whole width itself. The source world passed to iterate is null
  // because the rows take the map from the context.
  PF_Rect area = {0, 0, 1, ctx.outputWorld->height};
  switch (format) {
    case PF_PixelFormat_ARGB128:
      SetTransform(ctx, 1.0f);
      return ctx.suiteSet->IterateFloat()->iterate(ctx.inData, 0, area.bottom, nullptr, &area, &ctx,
                                                   RenderRowFloat, ctx.outputWorld);
    case PF_PixelFormat_ARGB64:
      SetTransform(ctx, kSixteenBitOne);
      return ctx.suiteSet->Iterate16()->iterate(ctx.inData, 0, area.bottom, nullptr, &area, &ctx,
                                                RenderRow16, ctx.outputWorld);
    case PF_PixelFormat_ARGB32:
      // The message is the answer; the output is left as the host gave it.
      ShowErrorMessage(out_data, kEightBitMessage);
      return PF_Err_NONE;
    default:
      return PF_Err_INVALID_CALLBACK;
  }
}

}  // namespace

PF_Err ReadFilterType(PF_InData* in_data, A_long* filter) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, 2, in_data->current_time,
                                             in_data->time_step, in_data->time_scale, &def);
  if (!err) *filter = def.u.pd.value;
  // The parameter is checked in even when the checkout failed; def was zeroed so that this call
  // never gets uninitialised memory. A checkin error counts only if the checkout succeeded.
  const PF_Err checkin = in_data->inter.checkin_param(in_data->effect_ref, &def);
  if (!err) err = checkin;
  // A value past the popup's choices is a damaged parameter, not a filter.
  if (!err && (*filter < kFilterBuiltIn || *filter > kFilterMitchell)) {
    err = PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return err;
}

PF_Err RenderMapped(PF_InData* in_data, PF_EffectWorld* mapWorld, PF_EffectWorld* imageWorld,
                    PF_OutData* out_data, PF_EffectWorld* outputWorld) {
  // Everything below reaches the host through in-data and reports through
  // out-data.
  if (!in_data || !out_data) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  PF_Err err = PF_Err_NONE;
  SuiteSet suites(in_data->pica_basicP);
  ScopedSuite worldSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
  ScopedSuite ansiSuite(kPFANSISuite, kPFANSISuiteVersion1);
  ScopedSuite pixelSuite(kPFPixelDataSuite, kPFPixelDataSuiteVersion1);
  // After the first failure the remaining suites are not requested, and err keeps that first
  // error.
  for (ScopedSuite* s : {&worldSuite, &ansiSuite, &pixelSuite}) {
    if (!err) err = s->Acquire(in_data, out_data);
  }
  suites.Sampling8();
  const PF_Sampling16Suite1* sampling16 = suites.Sampling16();
  const PF_SamplingFloatSuite1* samplingFloat = suites.SamplingFloat();
  if (!err && (!imageWorld || !mapWorld || !outputWorld)) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (!err) {
    MapRenderContext ctx;
    // The filter, tables and transform stay zero until RenderFrame sets them.
    std::memset(&ctx, 0, sizeof ctx);
    ctx.inData = in_data;
    ctx.mapWorld = mapWorld;
    ctx.imageWorld = imageWorld;
    ctx.outputWorld = outputWorld;
    ctx.effectRef = in_data->effect_ref;
    ctx.samplingParams.src = imageWorld;
    ctx.suiteSet = &suites;
    ctx.pixelDataSuite = pixelSuite.Get<PF_PixelDataSuite1>();
    ctx.sample16 = sampling16->subpixel_sample16;
    ctx.sampleFloat = samplingFloat->subpixel_sample_float;
    err = RenderFrame(ctx, worldSuite.Get<PF_WorldSuite2>(),
                      ansiSuite.Get<PF_ANSICallbacksSuite1>(), out_data);
  }
  // This loop also runs after a failed acquire or render, and a release error becomes the result
  // only when nothing failed earlier.
  for (ScopedSuite* s : {&worldSuite, &ansiSuite, &pixelSuite}) {
    // Only the first failure shows its message.
    const PF_Err released = s->Release(in_data, err ? nullptr : out_data);
    if (!err) err = released;
  }
  return err;
}
