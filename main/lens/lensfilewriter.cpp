// The lens file writer: see lensfilewriter.h.
#include "lens/lensfilewriter.h"

#include "lens/calimapcache.h"
#include "prefs/safesave.h"
#include "script/text/xmlnode.h"

namespace {
const char* const kGridCreator = "Quillmere Lens Grid Analysis Tool";
const char* const kMasterCreator = "Quillmere Lens Master Calibration Tool";

// With "%lg" six significant digits remain, so 0.12345678 is stored as 0.123457.
template <typename T>
Str Number(const char* format, T v) {
  Str text;
  text.Printf(format, v);
  return text;
}
}  // namespace

LensFileWriter::LensFileWriter(LensFileLayout layout, const char* title) : layout(layout), title(title) {
  // Both forms of the title are kept: the document takes the escaped one, the cache lookup in
  // Write the raw one.
  XmlEscape(this->title, escapedTitle);
  Leaf(&info, "creator", layout == LensFileLayout::kGrid ? kGridCreator : kMasterCreator);
  if (layout == LensFileLayout::kMaster) Leaf(&info, "title", escapedTitle);
}

// The text goes in as it stands, so a caller whose text may hold markup must escape it first, as
// the constructor does for the title.
void LensFileWriter::Leaf(Str* section, const char* tag, const char* text) {
  // Appended piece by piece: Printf cuts at 4 KiB and a title may be longer.
  section->AppendMany("  <", tag, ">", text);
  section->AppendMany("</", tag, ">\n");
}

void LensFileWriter::Info(const char* tag, double v) { Leaf(&info, tag, Number("%lg", v)); }
void LensFileWriter::InfoInt(const char* tag, int v) { Leaf(&info, tag, Number("%d", v)); }
void LensFileWriter::Setting(const char* tag, double v) { Leaf(&settings, tag, Number("%lg", v)); }
void LensFileWriter::SettingInt(const char* tag, int v) { Leaf(&settings, tag, Number("%d", v)); }

void LensFileWriter::SettingTitle() { Leaf(&settings, "lens", escapedTitle); }

void LensFileWriter::Padding(double left, double right, double top, double bottom) {
  Str text;
  if (layout == LensFileLayout::kGrid)
    text.Printf("%.4lf 1 %.4lf %.4lf 1 %.4lf", left, right, top, bottom);
  else
    text.Printf("%.6lf 1 %.6lf %.6lf 1 %.6lf", left, right, top, bottom);
  Leaf(&settings, "padding", text);
}

bool LensFileWriter::Sample(double rin, double rout) {
  if (dataEnded) return false;
  // The first sample is taken whatever its rout, and an equal rout passes: after 0.5 and 0.5 a
  // 0.49 closes the list, and a later 0.6 is refused too.
  if (samples > 0 && rout < lastOut) {
    dataEnded = true;
    return false;
  }
  if (layout == LensFileLayout::kGrid)
    data.AppendPrintf("  <sample rin=\"%lg\" rout=\"%lg\"/>\n", rin, rout);
  else
    data.AppendPrintf("  <sample rin=\"%.7lf\" rout=\"%.7lf\"/>\n", rin, rout);
  lastOut = rout;
  ++samples;
  return true;
}

bool LensFileWriter::Curve(double rin, double m) {
  if (plotEnded || layout != LensFileLayout::kGrid) return false;
  const double o = rin * m;
  // For a positive rin the second test means m above 2. A first call with rin 0.5 and m 1.02
  // passes and writes 0.5 0.51 1.02 0.02.
  if ((curves > 0 && o < lastO) || o > 2 * rin) {
    plotEnded = true;
    return false;
  }
  plot.AppendPrintf("  <curve> %lg %lg %lg %lg </curve>\n", rin, o, m, m - lastM);
  lastO = o;
  lastM = m;
  ++curves;
  return true;
}

// The sections are collected apart and joined here, so calls for different sections may be mixed
// freely; call order counts only within a section.
Str LensFileWriter::Text() const {
  Str out;
  out.AppendMany("<Lens title=\"", escapedTitle, "\">\n");
  out.AppendMany(" <Info>\n", info, " </Info>\n");
  out.AppendMany(" <SETTINGS>\n", settings, " </SETTINGS>\n");
  out.AppendMany(" <DATA>\n", data, " </DATA>\n");
  if (layout == LensFileLayout::kGrid) out.AppendMany(" <PlotData>\n", plot, " </PlotData>\n");
  out.Append("</Lens>\n");
  return out;
}

bool LensFileWriter::Write(const char* path, Str* error) const {
  const Str text = Text();
  // The cache is touched only after a successful save, so a failed write leaves its entries as
  // they were.
  if (!SaveFileReplacing(path, text.Text(), static_cast<size_t>(text.Len()), error)) return false;
  if (TheCaliMapCache) {
    TheCaliMapCache->Invalidate(title);
    TheCaliMapCache->Add(path);
  }
  return true;
}
