/*
 * Answers the host's commands for the effect. Global setup detects the processor's features and
 * declares version and flags, and parameter setup adds the image layer and the filter popup.
 * Rendering takes two commands: SmartPreRender checks out the layers under numeric ids, and
 * SmartRender fetches the pixels by the same ids and passes them to RenderMapped. EntryPointFunc
 * is the way in; it tests the records, dispatches the command and turns exceptions into error
 * codes.
 */
#include "aeplugin/effect.h"

#include <cstring>

#include "aeplugin/cpufeatures.h"
#include "aeplugin/effectinfo.h"
#include "aeplugin/rendermapped.h"
#include "aeplugin/strtable.h"

namespace {

// The resource compiler needs plain numbers, so effectinfo.h spells out the packed values; these
// checks stop the build when a version part or flag changes without them.
static_assert(AEMAPPER_VERSION == PF_VERSION(AEMAPPER_MAJOR_VERSION, AEMAPPER_MINOR_VERSION,
                                             AEMAPPER_BUG_VERSION, PF_Stage_RELEASE,
                                             AEMAPPER_BUILD_VERSION));
static_assert(AEMAPPER_OUT_FLAGS == (PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_DEEP_COLOR_AWARE));
static_assert(AEMAPPER_OUT_FLAGS2 ==
              (PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_SMART_RENDER |
               PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING));

// The first letter goes into the top byte, so "imag" gives 0x696D6167. Going through uint8_t keeps
// a negative char from spreading its sign over the higher bytes.
constexpr A_long FourCC(const char (&code)[5]) {
  return A_long(uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3])));
}

constexpr A_long kImageParamId = FourCC("imag");
constexpr A_long kFilterParamId = FourCC("filt");
constexpr A_long kParamCount = 3;  // the map layer itself, "Image to map", "FilterType"
constexpr A_short kFilterChoices = 6;
constexpr A_short kFilterDefault = kFilterLanczos2;

PF_Err AboutBox(PF_InData* in_data, PF_OutData* out_data) {
  in_data->utils->ansi.sprintf(out_data->return_msg, "%s %d.%d\r\r%s", GetStringText(StrID_Name),
                               AEMAPPER_MAJOR_VERSION, AEMAPPER_MINOR_VERSION,
                               GetStringText(StrID_Description));
  return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_OutData* out_data) {
  // Done here because renders may run on several threads, which read the flags without a lock.
  DetectCpuFeatures();
  out_data->my_version = AEMAPPER_VERSION;
  out_data->out_flags |= AEMAPPER_OUT_FLAGS;
  out_data->out_flags2 = AEMAPPER_OUT_FLAGS2;
  return PF_Err_NONE;
}

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.param_type = PF_Param_LAYER;
  def.uu_id = kImageParamId;
  def.u.ld.dephault = PF_LayerDefault_NONE;
  in_data->utils->ansi.strcpy(def.name, GetStringText(StrID_ImageParam_Name));
  // Index -1 appends, so the order of the two calls fixes the parameter indices: the layer gets 1,
  // which SmartPreRender uses, and the popup 2.
  PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  if (!err) {
    // The record is reused, so what the layer wrote has to go before the popup's fields are set.
    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_POPUP;
    def.uu_id = kFilterParamId;
    in_data->utils->ansi.strcpy(def.name, GetStringText(StrID_FilterParam_Name));
    def.u.pd.num_choices = kFilterChoices;
    def.u.pd.dephault = kFilterDefault;
    def.u.pd.value = kFilterDefault;
    def.u.pd.namesptr = GetStringText(StrID_FilterParam_Choices);
    err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  }
  out_data->num_params = kParamCount;
  return err;
}

PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
  PF_PreRenderOutput* out = extra->output;
  // Cleared first, so a failed checkout leaves an empty result instead of undefined rectangles.
  std::memset(&out->result_rect, 0, sizeof out->result_rect);
  std::memset(&out->max_result_rect, 0, sizeof out->max_result_rect);
  out->flags = 0;
  out->pre_render_data = nullptr;

  // The map is asked for the same rectangle as the output but for all four channels; its result
  // rectangle then becomes the output's.
  PF_RenderRequest request = extra->input->output_request;
  request.field = PF_Field_FRAME;
  request.channel_mask = PF_ChannelMask_ARGB;
  PF_CheckoutResult map;
  std::memset(&map, 0, sizeof map);
  PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                         in_data->time_step, in_data->time_scale, &map);
  if (!err) {
    out->result_rect = map.result_rect;
    out->max_result_rect = {0, 0, map.ref_width, map.ref_height};
  }
  // The first checkout of "Image to map" only learns its size; the second
  // asks for all of it, whatever part of the output was requested.
  PF_RenderRequest sizeOnly;
  std::memset(&sizeOnly, 0, sizeof sizeOnly);
  sizeOnly.field = PF_Field_FRAME;
  sizeOnly.channel_mask = extra->input->output_request.channel_mask;
  sizeOnly.preserve_rgb_of_zero_alpha = false;
  PF_CheckoutResult size;
  std::memset(&size, 0, sizeof size);
  if (!err) {
    // The arguments 1, 1 are the parameter index and the checkout id. The ids 0, 1 and 2 differ so
    // that each checkout can be named later.
    err = extra->cb->checkout_layer(in_data->effect_ref, 1, 1, &sizeOnly, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &size);
  }
  if (!err) {
    PF_RenderRequest whole = sizeOnly;
    whole.rect = {0, 0, size.ref_width, size.ref_height};
    // The answer itself is not used; the call registers the pixels under id 2 for SmartRender.
    PF_CheckoutResult image;
    std::memset(&image, 0, sizeof image);
    err = extra->cb->checkout_layer(in_data->effect_ref, 1, 2, &whole, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &image);
  }
  return err;
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* map = nullptr;
  PF_EffectWorld* image = nullptr;
  PF_EffectWorld* output = nullptr;
  // These are checkout ids, not parameter indices: 0 is the map and 2 the whole image. Id 1 served
  // only for the size and is not fetched. After an error the remaining steps are skipped.
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &map);
  if (!err) err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 2, &image);
  if (!err) err = extra->cb->checkout_output(in_data->effect_ref, &output);
  if (!err) err = RenderMapped(in_data, map, image, out_data, output);
  return err;
}

// Every handler dereferences what it is given; a host that gives none gets an
// error, not a crash.
bool HasRecords(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, void* extra) {
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      return out_data;
    case PF_Cmd_ABOUT:
    case PF_Cmd_PARAMS_SETUP:
      return in_data && out_data;
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
      return in_data && extra;
    default:
      return true;
  }
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return AboutBox(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(out_data);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data);
    case PF_Cmd_QUERY_DYNAMIC_FLAGS:
      return PF_Err_NONE;
    case PF_Cmd_SMART_PRE_RENDER:
      // extra is untyped, and cmd alone decides which record it is, so each cast has to match its
      // case.
      return SmartPreRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    default:
      // The plain render among them: smart render is declared.
      return PF_Err_NONE;
  }
}

}  // namespace

extern "C" PF_Err PF_CALL EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                         PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
  if (!HasRecords(cmd, in_data, out_data, extra)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  try {
    return Dispatch(cmd, in_data, out_data, extra);
  } catch (PF_Err err) {
    return err;
  } catch (...) {
    // Nothing of ours throws anything else; a host's callback might, and no
    // exception may cross into the host.
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}
