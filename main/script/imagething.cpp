// The script image object: attributes, pixels, rectangles, files, metadata
// and the images derived from it (UV-map inversion and application,
// denoising).
#include "script/imagething.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "duzeruzur/uvmap.h"
#include "image/denoise.h"
#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "image/writerchoice.h"
#include "lens/lensgridtrk.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr const char* kReadOnly = "Attempt to change a read-only image";
constexpr const char* kOffEdge = "Image XY coordinates off edge";

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The format code of the buffer's layout; -1 without one.
int FormatCode(ImgBuffer* image) {
  ImgLayout layout{};
  if (!image->GetLayout(&layout, nullptr, nullptr)) return -1;
  return layout.depth;
}

// The buffers' 8-bit rows hold blue, green, red; their float rows red,
// green, blue.
constexpr int kRow8Red = 2, kRow8Green = 1, kRow8Blue = 0;

// The 8-bit row of c: red in its low byte.
void Unpack(int c, uint8_t row[3]) {
  // For example 0x010203 gives red 3, green 2 and blue 1. Bits above the lowest 24 are ignored.
  row[kRow8Red] = static_cast<uint8_t>(c & 255);
  row[kRow8Green] = static_cast<uint8_t>((c >> 8) & 255);
  row[kRow8Blue] = static_cast<uint8_t>((c >> 16) & 255);
}

// The row's channels packed red high.
double Pack(const uint8_t row[3]) { return row[kRow8Red] * 65536.0 + row[kRow8Green] * 256.0 + row[kRow8Blue]; }

// Every argument is a value, and there are exactly n of them.
bool Values(const CallArgs& c, int n) {
  // The count is compared before the loop, so no argument past the end is asked for.
  if (c.n != n) return false;
  for (int i = 0; i < n; ++i)
    if (!c.At(i)) return false;
  return true;
}

bool Text(const CallArgs& c, int i) { return c.At(i) && c.At(i)->Kind() == kTmsString; }

// One short-lived object per script call. Each public method returns true when the call was its
// own, even if it only reported an error, and false to let the next one try; the result stays null
// when there is nothing to return. It keeps a reference to the arguments and a borrowed image
// pointer, so it must not outlive the call that made it.
class ImageCall {
public:
  ImageCall(QilImageThing* self, const CallArgs& c, int at) : self(self), img(self->image), c(c), at(at) {}
  bool Pixel(TmsRef** out);
  bool Fill();
  bool Meta(TmsRef** out);
  bool Derived(TmsRef** out);
  bool Write(TmsRef** out);

private:
  // The rounded coordinates of arguments 0 and 1 inside the image; false
  // with the report otherwise.
  bool At(int* x, int* y) const;
  bool Writable() const;
  TmsRef* Num(double v) const { return NewDoubleThing(self->interp, at, v); }
  TmsRef* Image(ImgBuffer* b) const { return b ? new QilImageThing(self->interp, at, b) : nullptr; }

  QilImageThing* self;
  ImgBuffer* img;
  const CallArgs& c;
  int at;
};

// Coordinates count from 0: an image 100 wide takes x from 0 to 99. Both outputs are written even
// when the answer is false.
bool ImageCall::At(int* x, int* y) const {
  *x = c.Int(0);
  *y = c.Int(1);
  if (*x >= 0 && *x < img->Wid() && *y >= 0 && *y < img->Hei()) return true;
  Tamsel::ExecError(self->interp, kOffEdge, at);
  return false;
}

// Reports the error itself. Callers then return true, since false would send the call on to the
// other groups and the base class.
bool ImageCall::Writable() const {
  if (!self->readOnly) return true;
  Tamsel::ExecError(self->interp, kReadOnly, at);
  return false;
}

bool ImageCall::Pixel(TmsRef** out) {
  const bool read2 = Values(c, 2) && (Is(c.name, "Color") || Is(c.name, "Red") || Is(c.name, "Green") ||
                                     Is(c.name, "Blue") || Is(c.name, "Alpha"));
  const bool set3 = Values(c, 3) && (Is(c.name, "SetColor") || Is(c.name, "SetRed") || Is(c.name, "SetGreen") ||
                                    Is(c.name, "SetBlue") || Is(c.name, "SetAlpha"));
  const bool set5 = Values(c, 5) && Is(c.name, "SetRGB");
  // From here the name alone picks the branch, because each accepted name has already been matched
  // with its argument count. A known name with the wrong count leaves here as not handled.
  if (!read2 && !set3 && !set5) return false;
  // Write permission is tested before the coordinates, so a read-only image gives that error even
  // for a pixel off the edge.
  if ((set3 || set5) && !Writable()) return true;
  int x = 0, y = 0;
  if (!At(&x, &y)) return true;
  uint8_t rgb8[3] = {0, 0, 0};
  float rgb[3] = {0, 0, 0};
  if (Is(c.name, "Color")) {
    // Red 3, green 2, blue 1 reads as 3 * 65536 + 2 * 256 + 1 = 197121.
    img->GetRow8(x, y, 1, rgb8);
    *out = Num(Pack(rgb8));
  } else if (Is(c.name, "Alpha")) {
    if (img->GetAlphaFormat() == kAlphaPlane) {
      uint8_t a = 0;
      // The stored byte is scaled to 0 to 1: 51 reads as 0.2.
      img->GetAlphaRow(x, y, 1, &a);
      *out = Num(a / 255.0);
    } else {
      // Without an alpha plane the value is made up from the colour: 0 for a pixel whose three
      // bytes are all zero, 1 for any other.
      img->GetRow8(x, y, 1, rgb8);
      *out = Num(rgb8[0] || rgb8[1] || rgb8[2] ? 1 : 0);
    }
  } else if (read2) {
    // Float rows start with red, so the indexes here run opposite to the 8-bit ones.
    img->GetRowFloat(x, y, 1, rgb);
    *out = Num(rgb[Is(c.name, "Red") ? 0 : Is(c.name, "Green") ? 1 : 2]);
  } else if (Is(c.name, "SetColor")) {
    Unpack(c.Int(2), rgb8);
    img->PutRow8(x, y, 1, rgb8);
  } else if (Is(c.name, "SetAlpha")) {
    // Without an alpha plane the call counts as handled and changes nothing; setting "hasAlpha" to
    // 1 creates the plane.
    if (img->GetAlphaFormat() != kAlphaPlane) return true;
    // The low 8 bits of the rounded byte value, as stored.
    const double a = std::rint(c.At(2)->ToDouble() * 255);
    // 0.5 becomes 127.5 and is stored as 128; 2 becomes 510 and wraps to 254. The fmod brings huge
    // values into integer range without changing their low 8 bits, since 4294967296 is a multiple
    // of 256. Infinity and NaN store 0.
    const uint8_t rgba[4] = {static_cast<uint8_t>(std::isfinite(a) ? static_cast<long long>(std::fmod(a, 4294967296.0)) & 255 : 0), 0,
                             0, 0};
    img->PutAlphaFromRGBA(x, y, 1, rgba);
  } else if (set5) {
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>(c.At(2 + i)->ToDouble());
    img->PutRowFloat(x, y, 1, rgb);
  } else {
    // The pixel is read first so that the two channels not being set are written back with their
    // own values.
    img->GetRowFloat(x, y, 1, rgb);
    rgb[Is(c.name, "SetRed") ? 0 : Is(c.name, "SetGreen") ? 1 : 2] = static_cast<float>(c.At(2)->ToDouble());
    img->PutRowFloat(x, y, 1, rgb);
  }
  return true;
}

bool ImageCall::Fill() {
  // Seven arguments are two corners and three float channels; five are two corners and one packed
  // colour, laid out as for "SetColor".
  if (!Is(c.name, "Fill") || !(Values(c, 7) || Values(c, 5))) return false;
  if (!Writable()) return true;
  const int x0 = c.Int(0), y0 = c.Int(1), x1 = c.Int(2), y1 = c.Int(3);
  // Testing the first corner against 0 and the second against the size is enough: in the right
  // order, everything between them is inside, and in reverse order the loops below do not run.
  if (x0 < 0 || y0 < 0 || x1 >= img->Wid() || y1 >= img->Hei()) {
    Tamsel::ExecError(self->interp, kOffEdge, at);
    return true;
  }
  float rgb[3] = {0, 0, 0};
  uint8_t rgb8[3] = {0, 0, 0};
  if (c.n == 7)
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>(c.At(4 + i)->ToDouble());
  else
    Unpack(c.Int(4), rgb8);
  // Both corners are included, so 0, 0 to 9, 9 fills 100 pixels.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (c.n == 7) img->PutRowFloat(x, y, 1, rgb);
      else img->PutRow8(x, y, 1, rgb8);
    }
  return true;
}

bool ImageCall::Meta(TmsRef** out) {
  Str key;
  if ((Is(c.name, "MetaValue") || Is(c.name, "MetaPresent")) && c.n == 1 && Text(c, 0)) {
    c.At(0)->ToStr(key);
    *out = Is(c.name, "MetaValue") ? static_cast<TmsRef*>(NewStringThing(self->interp, img->MetaFind(key.Text()), at))
                                   : Num(img->MetaHas(key.Text()) ? 1 : 0);
  } else if (Is(c.name, "MetaCount") && c.n == 0) {
    *out = Num(img->MetaCount());
  } else if ((Is(c.name, "MetaNameByIndex") || Is(c.name, "MetaValueByIndex")) && c.n == 1 && c.Number(0)) {
    // NaN and numbers past int arrive as INT_MIN: one less would overflow.
    const int n = c.Int(0), i = n > 0 ? n - 1 : -1;
    // Scripts count entries from 1: with three entries, 3 reads index 2, while 0 and 4 are outside
    // and the image is not asked for them.
    const bool inside = i >= 0 && i < img->MetaCount();
    const char* text = !inside ? "" : Is(c.name, "MetaNameByIndex") ? img->MetaKey(i) : img->MetaValue(i);
    *out = NewStringThing(self->interp, text, at);
  } else if (Is(c.name, "SetMetaValue") && c.n == 2 && Text(c, 0)) {
    // Of the metadata calls only this one changes the image, so only it needs write permission.
    if (!Writable()) return true;
    Str value;
    c.At(0)->ToStr(key);
    if (c.At(1)) c.At(1)->ToStr(value);
    img->MetaSet(key.Text(), value.Text());
  } else {
    return false;
  }
  return true;
}

// Works on read-only images too, since the result is handed back as another image object.
bool ImageCall::Derived(TmsRef** out) {
  if (Is(c.name, "InvertUVMap") && Values(c, 2)) {
    const int w = c.Int(0), h = c.Int(1);
    // Checked before the inversion, so it is asked only for sides from 1 up to the script limit.
    if (w < 1 || h < 1 || w > kScriptMaxImageSide || h > kScriptMaxImageSide) {
      Tamsel::ExecError(self->interp, "InvertUVMap sizes must be 1 to 32768", at);
      return true;
    }
    *out = Image(InvertUVMap(img, w, h));
  } else if (Is(c.name, "ApplyUVMap") && c.n == 1) {
    QilImageThing* map = AsImageThing(c.At(0));
    // An argument that is not an image makes the call unhandled, and it ends in the base class.
    if (!map) return false;
    *out = Image(ApplyUVMap(img, map->image));
  } else if (Is(c.name, "CheckeredCorners") && Values(c, 2)) {
    std::string error;
    *out = Image(FilterCheckeredCorners(img, c.At(0)->ToDouble(), c.At(1)->ToDouble(), ThePool, &error));
  } else if (Is(c.name, "Denoise") && Values(c, 1)) {
    *out = Image(DenoiseImage(img, false, true, c.At(0)->ToDouble()));
  } else {
    return false;
  }
  return true;
}

// Settings and aspect are optional, and a null in either place counts as left out; the aspect is
// then 1. A failed write reaches the script as the result 0, with no error raised here.
bool ImageCall::Write(TmsRef** out) {
  if (!Is(c.name, "Write") || c.n < 1 || c.n > 3 || !c.At(0)) return false;
  Str path, settings;
  c.At(0)->ToStr(path);
  if (c.n > 1 && c.At(1)) c.At(1)->ToStr(settings);
  const double aspect = c.n > 2 && c.At(2) ? c.At(2)->ToDouble() : 1;
  *out = Num(WriteImageFile(path.Text(), img, settings.Text(), aspect) ? 1 : 0);
  return true;
}

}  // namespace

// Any nonzero readOnly is stored as 1, so the attribute of that name reads 0 or 1. The image may
// be null; otherwise this value holds its own reference until it is destroyed.
QilImageThing::QilImageThing(Tamsel* interp, int line, ImgBuffer* image, int readOnly)
    : TmsRef(interp, line), image(image), readOnly(readOnly ? 1 : 0) {
  if (image) image->AddRef();
}

QilImageThing::~QilImageThing() {
  if (image) image->Release();
}

// The copy shares the pixels, so a change through one shows in the other. The read-only mark goes
// along, or a copy would be a way to write to a protected image.
TmsRef* QilImageThing::Clone() { return new QilImageThing(interp, line, image, readOnly); }

// Compares buffer addresses, not pixels: two images with the same contents still differ. The type
// name is tested first because the cast below relies on it.
double QilImageThing::Compare(TmsRef* other) {
  if (!other || std::strcmp(other->TypeName(), "QilImage") != 0) return TmsRef::Compare(other);
  ImgBuffer* theirs = static_cast<QilImageThing*>(other)->image;
  return image < theirs ? -1 : image > theirs ? 1 : 0;
}

void QilImageThing::Describe(char* buf) { std::snprintf(buf, 256, "QilImage %p", static_cast<void*>(image)); }

TmsRef* QilImageThing::GetAttr(const char* name, int at) {
  if (!image) return nullptr;
  double v = 0;
  if (Is(name, "width")) v = image->Wid();
  else if (Is(name, "height")) v = image->Hei();
  else if (Is(name, "format")) v = FormatCode(image);
  else if (Is(name, "scaling")) v = image->GetWhiteLevel();
  else if (Is(name, "isMonochrome")) v = image->IsMono() ? 1 : 0;
  else if (Is(name, "isFloat")) v = image->FloatKind();
  // As its name says: 16-bit integer pixels ("isFloat" tells the float kind).
  else if (Is(name, "is16Bit")) v = image->Is16Bit() ? 1 : 0;
  else if (Is(name, "hasAlpha")) v = image->GetAlphaFormat() == kAlphaPlane ? 1 : 0;
  else if (Is(name, "readOnly")) v = readOnly;
  else return nullptr;
  return NewDoubleThing(interp, at, v);
}

int QilImageThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (!image) return 0;
  // Tested before the name, so on a read-only image setting any attribute reports this error, even
  // one that does not exist.
  if (readOnly) {
    Tamsel::ExecError(interp, kReadOnly, line);
    return 0;
  }
  if (!value || value->Kind() != kTmsNumber) return 0;
  if (Is(name, "scaling")) {
    image->SetWhiteLevel(static_cast<float>(value->ToDouble()));
    return 1;
  }
  if (!Is(name, "hasAlpha")) return 0;
  // Only 1 asks for a plane; 2 asks for none, just as 0 does.
  const int want = TmsToInt(value->ToDouble()) == 1 ? kAlphaPlane : kAlphaNone;
  const bool has = image->GetAlphaFormat() == kAlphaPlane;
  // An existing channel is kept rather than dropped and left unset: its
  // contents would otherwise be whatever the new memory held, and reach
  // files written from the image.
  if (want == kAlphaPlane && has) return 1;
  image->AllocAlpha(want);
  if (want == kAlphaPlane) {
    // A new plane starts fully opaque: one row of 255s is built once and written to every line.
    std::vector<uint8_t> opaque(static_cast<size_t>(image->Wid()), 255);
    for (int y = 0; y < image->Hei(); ++y) image->PutAlphaRow(0, y, image->Wid(), opaque.data());
  }
  return 1;
}

TmsRef* QilImageThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (!image) return TmsRef::Call(name, args, at);
  const CallArgs c{args, args.Count(), name};
  ImageCall call(this, c, at);
  TmsRef* out = nullptr;
  // The first group to claim the call ends the search. No name belongs to two groups, so their
  // order does not affect the outcome.
  if (call.Pixel(&out) || call.Fill() || call.Meta(&out) || call.Derived(&out) || call.Write(&out)) return out;
  return TmsRef::Call(name, args, at);
}

// Evaluates first, so an expression that yields an image is accepted as well. The pointer returned
// is borrowed: no reference is added for the caller.
QilImageThing* AsImageThing(TmsRef* value) {
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (!v || std::strcmp(v->TypeName(), "QilImage") != 0) return nullptr;
  return static_cast<QilImageThing*>(v);
}
