/*
 * Translates the 16-byte labels found in MXF descriptors into the names the Image SDK uses for the
 * same things. The constant rows pair a label written in hex with a function that returns the SDK
 * name. On the first lookup the rows of each table are turned into a map keyed by the raw 16
 * bytes, and the maps are then shared by later calls. A lookup picks the map by the enum's value,
 * so the enum and the list of maps must keep the same order.
 */
#include "rawhost/arri/arrilabels.h"

#include <cstring>
#include <map>
#include <string>

#include "rawhost/arri/sdk/arriimagesdk.h"

namespace arri {

namespace {

using namespace ArriImageSdk::Metadata::Structural;

struct Row {
  const char* label;  // 32 hex digits
  // A function rather than a text, since the SDK header offers its names as inline functions; it
  // is called once, when the map is made.
  const char* (*name)();
};

// The rows of each table, in the order of ArriLabelTable.
const Row kPictureEssenceCoding[] = {
    {"060e2b340401010d0401020102010101", PictureEssenceCoding::arriraw_uncompressed_12bit},
    {"060e2b340401010d0401020102010102", PictureEssenceCoding::arriraw_uncompressed_12bit_reverse},
    {"060e2b340401010d0401020102010103", PictureEssenceCoding::arriraw_uncompressed_13bit},
};
const Row kColorimetricDataSet[] = {
    {"060e2b340401010d0e17010202010000", ColorimetricDataSet::a3_rev_b},
    {"060e2b340401010d0e17010202020000", ColorimetricDataSet::a3_rev_b_fsnd},
    {"060e2b340401010d0e17010202030000", ColorimetricDataSet::a3_rev_c},
    {"060e2b340401010d0e17010202040000", ColorimetricDataSet::a3_rev_c_fsnd},
    {"060e2b340401010d0e17010202050000", ColorimetricDataSet::a2_x},
    {"060e2b340401010d0e17010202060000", ColorimetricDataSet::a2_x_fsnd},
    {"060e2b340401010d0e17010202070000", ColorimetricDataSet::a3_x},
    {"060e2b340401010d0e17010202080000", ColorimetricDataSet::a4_rev_a},
    {"060e2b340401010d0e17010202090000", ColorimetricDataSet::a4_rev_a_fsnd},
    {"060e2b340401010d0e170102020a0000", ColorimetricDataSet::a4_rev_a_fsnd_etbcc},
};
const Row kColorFilterArrayLayout[] = {
    {"060e2b340401010d0e17010101010000", ColorFilterArrayLayout::grbg},
    {"060e2b340401010d0e17010101020000", ColorFilterArrayLayout::gbrg},
    {"060e2b340401010d0e17010101030000", ColorFilterArrayLayout::bggr},
    {"060e2b340401010d0e17010101040000", ColorFilterArrayLayout::rggb},
    {"060e2b340401010d0e17010101050000", ColorFilterArrayLayout::none},
};
const Row kImageProcessingModel[] = {
    {"060e2b340401010d0e17010201010000", ImageProcessingModel::gen1},
    {"060e2b340401010d0e17010201020000", ImageProcessingModel::gen2},
    {"060e2b340401010d0e17010201030000", ImageProcessingModel::gen3},
};
// Several labels may share a name: the last three rows all give p3 and differ only in the white
// point that the next table gives them.
const Row kColorPrimaries[] = {
    {"060e2b340401010d0e17010203010000", ColorPrimaries::awg3},
    {"060e2b340401010d0e17010203020000", ColorPrimaries::awg4},
    {"060e2b34040101060401010103030000", ColorPrimaries::rec709},
    {"060e2b340401010d0401010103040000", ColorPrimaries::rec2020},
    {"060e2b340401010d0401010103060000", ColorPrimaries::p3},
    {"060e2b340401010d0401010103090000", ColorPrimaries::p3},
    {"060e2b340401010d04010101030a0000", ColorPrimaries::p3},
};
// Keyed by the same labels as kColorPrimaries, so a label added there needs a row here too. Of the
// three p3 labels, the one with 06 in its fourteenth byte gives d65, 09 gives d60 and 0a gives
// dci.
const Row kWhitePoint[] = {
    {"060e2b340401010d0e17010203010000", WhitePoint::d65},
    {"060e2b340401010d0e17010203020000", WhitePoint::d65},
    {"060e2b34040101060401010103030000", WhitePoint::d65},
    {"060e2b340401010d0401010103040000", WhitePoint::d65},
    {"060e2b340401010d0401010103060000", WhitePoint::d65},
    {"060e2b340401010d0401010103090000", WhitePoint::d60},
    {"060e2b340401010d04010101030a0000", WhitePoint::dci},
};
const Row kTransferCurve[] = {
    {"060e2b340401010d0e17010204010000", TransferCurve::logc3},
    {"060e2b340401010d0e17010204020000", TransferCurve::logc4},
    {"060e2b34040101010401010101020000", TransferCurve::bt1886},
    {"060e2b340401010e0401010101090000", TransferCurve::bt1886},
    {"060e2b340401010d04010101010b0000", TransferCurve::hlg},
    {"060e2b340401010d04010101010a0000", TransferCurve::pq},
    {"060e2b340401010d04010101010c0000", TransferCurve::dci},
};

using Table = std::map<std::string, const char*>;

// N is deduced from the array, so a row can be added without changing a count.
template <size_t N>
Table Make(const Row (&rows)[N]) {
  Table t;
  for (const Row& r : rows) {
    std::string bytes(16, 0);
    // Two hex digits make one byte: "2b" becomes 43. A label needs its full 32 digits, as
    // std::stoi throws on an empty or non-hex pair.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(std::stoi(std::string(r.label + 2 * i, 2), nullptr, 16));
    // emplace keeps the first row if a label is repeated within a table.
    t.emplace(bytes, r.name());
  }
  return t;
}

}  // namespace

const char* ArriLabelName(ArriLabelTable table, const uint8_t* label) {
  // Initialised once even when several threads make the first call, and only read afterwards.
  static const Table tables[] = {
      Make(kPictureEssenceCoding),
      Make(kColorimetricDataSet),
      Make(kColorFilterArrayLayout),
      Make(kImageProcessingModel),
      Make(kColorPrimaries),
      Make(kWhitePoint),
      Make(kTransferCurve),
  };
  const Table& t = tables[static_cast<int>(table)];
  // The length is given outright because labels contain zero bytes, which would otherwise end the
  // key early. The caller must therefore supply 16 readable bytes.
  auto it = t.find(std::string(reinterpret_cast<const char*>(label), 16));
  return it == t.end() ? nullptr : it->second;
}

}  // namespace arri
