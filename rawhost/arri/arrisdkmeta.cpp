/*
 * Builds the Image SDK's metadata elements from the MXF library's records. One function converts a
 * clip's picture descriptor, with its colour, texture and version parts, and the other converts a
 * frame's capture settings. The helpers set typed properties and raise a private exception at the
 * first problem; the two public functions catch it and return an empty element, so a partly filled
 * one never gets out. The order of the steps matters in one place, as the texture step reads back
 * the processing model set before it.
 */
#include "rawhost/arri/arrisdkmeta.h"

#include <cstring>
#include <stdexcept>

#include "rawhost/arri/arrilabels.h"

namespace arri {

namespace {

namespace sdk = ArriImageSdk;
namespace P = ArriImageSdk::Metadata::Structural::Properties;
namespace E = ArriImageSdk::Metadata::Structural::Elements;
using ArriImageSdk::Metadata::IMetaElement;
using ArriImageSdk::Metadata::makePropertyValue;

// Raised inside a conversion; the conversion then gives no element.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws for a null element, so the result of subElement can be passed in unchecked. The C++ type
// of `value` selects the kind of property the SDK sees, which is why some callers cast.
template <typename T>
void Set(IMetaElement* e, const char* name, T value) {
  if (!e) throw Refused("no such element");
  if (sdk::Result r = e->setProperty(name, makePropertyValue(value)); !r) throw Refused(r.msg());
}

// Stops a null name here, before makePropertyValue would build a std::string from it.
const char* Label(ArriLabelTable table, const uint8_t* label) {
  const char* name = ArriLabelName(table, label);
  if (!name) throw Refused("unknown label");
  return name;
}

// T must be the field's stored type, as its size decides how many bytes are read; copying allows
// any alignment.
template <typename T>
T Field(const arrimxf_dynamic_metadata& r, size_t at) {
  T v;
  std::memcpy(&v, r.bytes + at, sizeof v);
  return v;
}

// A null pointer gives an empty blob whatever size is stated.
sdk::Types::Blob BlobOf(const uint8_t* bytes, uint64_t size) {
  return bytes ? sdk::Types::Blob(bytes, bytes + size) : sdk::Types::Blob();
}

// Without any sets neither TBCC property is set. Counts larger than the record's arrays are
// refused before anything is read through them, and that fails the whole descriptor.
void SetTbcc(IMetaElement* e, const arrimxf_color_descriptor& c) {
  // The counts are bounded by the record's own room.
  if (c.tbccSetCount == 0) return;
  if (c.tbccSetCount > kArriMxfTbccSets || c.tbccMapBytes > kArriMxfTbccMapBytes)
    throw Refused("TBCC counts beyond their record");
  Set(e, P::tbccForwardFilterMap(), sdk::Types::UInt16Array(c.tbccMap, c.tbccMap + c.tbccMapBytes));
  sdk::Types::BlobArray sets;
  for (uint32_t i = 0; i < c.tbccSetCount; ++i)
    sets.push_back(BlobOf(c.tbccSets[i].bytes, c.tbccSets[i].size));
  Set(e, P::tbccForwardDataSets(), std::move(sets));
}

void SetTexture(IMetaElement* e, const arrimxf_texture_descriptor& t) {
  std::string model;
  sdk::Metadata::PropertyValue v;
  // A model that is unset or not text leaves `model` empty, which leads to the gen1 branch below.
  if (e->getProperty(P::imageProcessingModel(), &v) && std::holds_alternative<std::string>(v))
    model = std::get<std::string>(v);
  // A gen3 clip carries its texture as a data block in the textureGen2 element; any other model
  // uses the separate noise, sharpness and detail settings of textureGen1.
  if (model == sdk::Metadata::Structural::ImageProcessingModel::gen3()) {
    IMetaElement* gen2 = e->subElement(E::textureGen2());
    Set(gen2, P::temporalProcessingApplied(), t.temporalProcessingApplied != 0);
    Set(gen2, P::textureData(), BlobOf(t.texture, t.textureSize));
    return;
  }
  namespace NR = sdk::Metadata::Structural::NoiseReductionMode;
  IMetaElement* gen1 = e->subElement(E::textureGen1());
  Set(gen1, P::temporalProcessingApplied(), t.temporalProcessingApplied != 0);
  Set(gen1, P::noiseReductionMode(), t.noiseReductionOn == 1 ? NR::anr1() : NR::off());
  // The strength is optional and stays unset unless its flag is 1.
  if (t.noiseStrengthPresent == 1) Set(gen1, P::noiseReductionStrength(), t.noiseStrength);
  Set(gen1, P::imageSharpness(), t.sharpness);
  Set(gen1, P::imageDetail(), t.detail);
}

void Fill(IMetaElement* e, const arrimxf_picture_descriptor& d,
          arrimxf_metadata_convert_utf16_to_cstr_fn toText) {
  // Checked before the dereferences that follow, as these three parts are reached through
  // pointers.
  if (!d.arriRaw || !d.texture || !d.color) throw Refused("sub-descriptor missing");
  const arrimxf_arriraw_descriptor& raw = *d.arriRaw;
  Set(e, P::storedWidth(), d.storedWidth);
  Set(e, P::storedHeight(), d.storedHeight);
  Set(e, P::sampledXOffset(), d.sampledXOffset);
  Set(e, P::sampledYOffset(), d.sampledYOffset);
  Set(e, P::sampledWidth(), d.sampledWidth);
  Set(e, P::sampledHeight(), d.sampledHeight);
  Set(e, P::displayXOffset(), d.displayXOffset);
  Set(e, P::displayYOffset(), d.displayYOffset);
  Set(e, P::displayWidth(), d.displayWidth);
  Set(e, P::displayHeight(), d.displayHeight);
  Set(e, P::colorimetricDataSet(), Label(ArriLabelTable::ColorimetricDataSet, raw.colorimetricDataSet));
  Set(e, P::pictureEssenceCoding(), Label(ArriLabelTable::PictureEssenceCoding, d.pictureEssenceCoding));
  Set(e, P::colorFilterArrayLayout(),
      Label(ArriLabelTable::ColorFilterArrayLayout, raw.colorFilterArrayLayout));
  // Optional fields are set only when flagged as present, so that the SDK can tell an absent value
  // from a zero.
  if (raw.flipPresent == 1) Set(e, P::flip(), raw.flip);
  if (raw.flopPresent == 1) Set(e, P::flop(), raw.flop);
  if (raw.calibrationPresent == 1)
    Set(e, P::unitCalibrationData(), BlobOf(raw.calibration, raw.calibrationSize));
  SetTbcc(e, *d.color);
  // Must come before SetTexture, which reads this property to choose its branch.
  Set(e, P::imageProcessingModel(), Label(ArriLabelTable::ImageProcessingModel, raw.imageProcessingModel));
  SetTexture(e, *d.texture);
  char version[256] = {};
  if (raw.versionPresent == 1 && toText) {
    // The text ends within its field.
    uint16_t text[sizeof raw.version / 2 + 1] = {};
    // The array has one zero unit more than the field, so the converter finds an end even when the
    // version fills the whole field.
    std::memcpy(text, raw.version, sizeof raw.version);
    toText(text, version, sizeof version);
    // Ends the text even if the converter filled the buffer to its last byte.
    version[sizeof version - 1] = 0;
  } else {
    std::strcpy(version, kDefaultProcessingVersion);
  }
  Set(e, P::minimumRequiredImageProcessingVersion(), static_cast<const char*>(version));
  IMetaElement* space = e->subElement(E::colorSpace());
  const uint8_t* primaries = d.color->colorPrimaries;
  // One label gives both the primaries and the white point, through two tables; a label lacking
  // from either refuses the descriptor.
  Set(space, P::colorPrimaries(), Label(ArriLabelTable::ColorPrimaries, primaries));
  Set(space, P::whitePoint(), Label(ArriLabelTable::WhitePoint, primaries));
  Set(space, P::transferCurve(), Label(ArriLabelTable::TransferCurve, d.color->transferCharacteristic));
}

}  // namespace

// Only Refused becomes an empty result; other exceptions, such as a failed allocation, pass on to
// the caller. The half-filled element is released when `e` goes out of scope.
ArriElement MakePictureTrackDescriptor(const arrimxf_picture_descriptor& descriptor,
                                       arrimxf_metadata_convert_utf16_to_cstr_fn toText) {
  ArriElement e = sdk::Metadata::makeMetaElement(E::arriRawPictureTrackDescriptor());
  if (!e) return {};
  try {
    Fill(e.get(), descriptor, toText);
  } catch (const Refused&) {
    return {};
  }
  return e;
}

// The duration is the inverse of the record's frame rate: 24000/1001 gives 1001/24000 of a second.
// It is written before the properties are set, so it may have changed even when the result is
// empty, but it is untouched when no element could be made.
ArriElement MakeFrameCaptureSet(const arrimxf_dynamic_metadata& r,
                                sdk::Types::Rational* frameDuration) {
  ArriElement e = sdk::Metadata::makeMetaElement(E::arriRawFrameCaptureSet());
  if (!e) return {};
  *frameDuration = sdk::Types::Rational(1, 1) /
                   sdk::Types::Rational(Field<uint32_t>(r, 436), Field<uint32_t>(r, 440));
  try {
    Set(e.get(), P::exposureIndex(), Field<uint32_t>(r, 424));
    // Stored in 16 bits but widened, so that the property is set as a 32-bit value; the filter
    // index below stays at 16.
    Set(e.get(), P::colorTemperature(), static_cast<uint32_t>(Field<uint16_t>(r, 430)));
    Set(e.get(), P::tint(), Field<float>(r, 432));
    Set(e.get(), P::ndFilterIndex(), Field<uint16_t>(r, 428));
  } catch (const Refused&) {
    return {};
  }
  return e;
}

}  // namespace arri
