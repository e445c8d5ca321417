#include "image/avlayer/avlasset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "image/avlayer/avlffmpeg_pvt.h"
#include "image/avlayer/avludta.h"

// ---- format descriptions ----------------------------------------------

// The platform's texts for FFmpeg's colour codes; empty when unspecified or
// when the platform has no name for them.
static const char* PrimariesText(int v) {
  switch (v) {
    case AVCOL_PRI_BT709:
      return "ITU_R_709_2";
    case AVCOL_PRI_BT470BG:
      return "EBU_3213";
    case AVCOL_PRI_SMPTE170M:
      return "SMPTE_C";
    case AVCOL_PRI_BT2020:
      return "ITU_R_2020";
    case AVCOL_PRI_SMPTE431:
      return "DCI_P3";
    case AVCOL_PRI_SMPTE432:
      return "P3_D65";
    default:
      return "";
  }
}

static const char* TransferText(int v) {
  switch (v) {
    case AVCOL_TRC_BT709:
      return "ITU_R_709_2";
    case AVCOL_TRC_SMPTE240M:
      return "SMPTE_240M_1995";
    case AVCOL_TRC_SMPTE2084:
      return "SMPTE_ST_2084_PQ";
    case AVCOL_TRC_ARIB_STD_B67:
      return "ITU_R_2100_HLG";
    case AVCOL_TRC_LINEAR:
      return "Linear";
    case AVCOL_TRC_IEC61966_2_1:
      return "IEC_sRGB";
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12:
      return "ITU_R_2020";
    default:
      return "";
  }
}

static const char* MatrixText(int v) {
  switch (v) {
    case AVCOL_SPC_BT709:
      return "ITU_R_709_2";
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return "ITU_R_601_4";
    case AVCOL_SPC_SMPTE240M:
      return "SMPTE_240M_1995";
    case AVCOL_SPC_BT2020_NCL:
      return "ITU_R_2020";
    default:
      return "";
  }
}

// FFmpeg keeps the container tag with the first character in the low byte.
static uint32_t SubTypeOf(const AVCodecParameters* par) {
  uint32_t t = par->codec_tag;
  if (t) return (t & 0xFF) << 24 | (t >> 8 & 0xFF) << 16 | (t >> 16 & 0xFF) << 8 | t >> 24;
  // Containers without tags: ProRes by its profile, as MOV would name it.
  if (par->codec_id == AV_CODEC_ID_PRORES) {
    static const uint32_t kByProfile[] = {AvlFourCC("apco"), AvlFourCC("apcs"), AvlFourCC("apcn"),
                                          AvlFourCC("apch"), AvlFourCC("ap4h"), AvlFourCC("ap4x")};
    if (par->profile >= 0 && par->profile < 6) return kByProfile[par->profile];
  }
  return 0;
}

static uint32_t ReadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

static AvlFormatDesc DescribeStream(const AVStream* st) {
  AvlFormatDesc d;
  const AVCodecParameters* par = st->codecpar;
  d.mediaSubType = SubTypeOf(par);
  d.codecId = par->codec_id;
  d.depth = par->bits_per_coded_sample;
  d.timescale = st->time_base.num == 1 ? st->time_base.den : 0;
  d.colorPrimaries = PrimariesText(par->color_primaries);
  d.transferFunction = TransferText(par->color_trc);
  d.ycbcrMatrix = MatrixText(par->color_space);
  // The timecode sample description after its common header: reserved,
  // flags, timescale, frame duration, frames per second.
  if (d.mediaSubType == AvlFourCC("tmcd") && par->extradata && par->extradata_size >= 17) {
    d.timeCodeFlags = static_cast<int32_t>(ReadBE32(par->extradata + 4));
    d.frameQuanta = par->extradata[16];
  }
  AVCodecParameters* copy = avcodec_parameters_alloc();
  if (copy) avcodec_parameters_copy(copy, par);
  d.params.reset(copy, [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
  return d;
}

static std::vector<AvlMetadataItem> ItemsOf(const AVDictionary* dict) {
  std::vector<AvlMetadataItem> items;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
    if (e->key && e->value) items.push_back({e->key, e->value});
  return items;
}

static void AppendItems(std::vector<AvlMetadataItem>* to, const std::vector<AvlMetadataItem>& items) {
  to->insert(to->end(), items.begin(), items.end());
}

// ---- tracks -------------------------------------------------------------

AvlTime AvlTrack::TimeOf(int64_t ticks) const {
  if (ticks == AvlSampleInfo::kNoTime || timescale <= 0) return AvlTime::Invalid();
  return AvlTime::Make(ticks, timescale);
}

void AvlTrack::BuildOrders() {
  presOrder.resize(samples.size());
  std::iota(presOrder.begin(), presOrder.end(), 0);
  std::stable_sort(presOrder.begin(), presOrder.end(),
                   [this](int a, int b) { return samples[a].pts < samples[b].pts; });
  presRank.resize(samples.size());
  for (size_t r = 0; r < presOrder.size(); ++r) presRank[presOrder[r]] = static_cast<int>(r);
}

int AvlTrack::FindSample(int64_t pos, int64_t pts, int64_t dts) const {
  // Samples are in file order for the indexed containers, so a binary
  // search on the position finds them; times settle ties and unknown spots.
  if (pos >= 0) {
    auto it = std::lower_bound(samples.begin(), samples.end(), pos,
                               [](const AvlSampleInfo& s, int64_t p) { return s.pos < p; });
    for (; it != samples.end() && it->pos == pos; ++it)
      if (it->pts == pts || pts == AvlSampleInfo::kNoTime)
        return static_cast<int>(it - samples.begin());
  }
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].pts == pts && (dts == AvlSampleInfo::kNoTime || samples[i].dts == dts))
      return static_cast<int>(i);
  return -1;
}

// ---- assets -------------------------------------------------------------

// The movie file as the demuxer reads it: through a descriptor of a regular
// file opened without waiting (FFmpeg's own open of a FIFO waits for ever),
// with the types of the boxes it is not to read read as "free", which it
// skips.
struct MovieInput {
  int fd = -1;
  int64_t pos = 0, size = 0;
  std::vector<uint64_t> unread;  // places of the type fields, sorted
  int64_t bytesRead = 0;         // by the demuxer and the user data's walk
  ~MovieInput() {
    if (fd >= 0) close(fd);
  }
};

static bool IndexedContainer(const char* name) {
  return std::strstr(name, "mov") || std::strstr(name, "mp4") || std::strstr(name, "matroska") ||
         std::strstr(name, "mxf") || std::strcmp(name, "avi") == 0;
}

std::unique_ptr<AvlAsset> AvlAsset::Open(const char* pathUtf8) {
  if (!pathUtf8 || !*pathUtf8) return nullptr;
  AvlQuietLogs();
  std::unique_ptr<AvlAsset> asset(new AvlAsset);
  asset->path = pathUtf8;
  // The user data the demuxer has no names for (a shot's "shot", written by
  // the movie writer into the video track), and the metadata keys it is not
  // to read, from the file itself.
  AvlFileUserData userData;
  AVFormatContext* fmt = asset->OpenDemuxer(&userData);
  if (!fmt) return nullptr;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    AvlCloseDemuxer(&fmt);
    return nullptr;
  }
  asset->formatName = fmt->iformat->name;
  asset->metadata = ItemsOf(fmt->metadata);
  if (!std::strstr(fmt->iformat->name, "mov")) userData = {};
  AppendItems(&asset->metadata, userData.movie);
  bool indexed = IndexedContainer(fmt->iformat->name);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    auto track = std::make_unique<AvlTrack>();
    track->streamIndex = static_cast<int>(i);
    track->format = DescribeStream(st);
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      track->kind = AvlMediaKind::kVisual;
    else if (track->format.mediaSubType == AvlFourCC("tmcd"))
      track->kind = AvlMediaKind::kTimecode;
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
      track->nominalFrameRate = av_q2d(st->avg_frame_rate);
    else if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
      track->nominalFrameRate = av_q2d(st->r_frame_rate);
    track->naturalWidth = st->codecpar->width;
    track->naturalHeight = st->codecpar->height;
    // Times as the container counts them: ticks of num/den seconds.
    track->timescale = st->time_base.num == 1 ? st->time_base.den : 0;
    track->hasCursors = indexed && track->timescale > 0;
    track->metadata = ItemsOf(st->metadata);
    for (const auto& [id, items] : userData.tracks)
      if (id == st->id) AppendItems(&track->metadata, items);
    asset->tracks.push_back(std::move(track));
  }
  // The container's sample tables answer for a plain MP4 or MOV; a pass
  // over every packet (the whole file) for the rest, from the start of a
  // demuxer of its own when the tables' check has read some.
  bool ok = true, read = false;
  if (indexed && !asset->IndexSamples(fmt, &read)) {
    if (read) {
      asset->bytesReadAtOpen += static_cast<const MovieInput*>(fmt->opaque)->bytesRead;
      AvlCloseDemuxer(&fmt);
      fmt = asset->OpenDemuxer();
      if (!fmt || avformat_find_stream_info(fmt, nullptr) < 0 ||
          fmt->nb_streams != asset->tracks.size()) {
        AvlCloseDemuxer(&fmt);
        return nullptr;
      }
    }
    ok = asset->ScanSamples(fmt);
  }
  if (ok && indexed) asset->FinishSamples();
  asset->bytesReadAtOpen += static_cast<const MovieInput*>(fmt->opaque)->bytesRead;
  AvlCloseDemuxer(&fmt);
  if (!ok) return nullptr;
  return asset;
}

AvlAsset::~AvlAsset() = default;

static int ReadMovieInput(void* opaque, uint8_t* buf, int n) {
  auto* in = static_cast<MovieInput*>(opaque);
  const ssize_t got = pread(in->fd, buf, static_cast<size_t>(n), in->pos);
  if (got <= 0) return got == 0 ? AVERROR_EOF : AVERROR(errno);
  const uint64_t from = in->pos < 3 ? 0 : static_cast<uint64_t>(in->pos - 3);
  for (auto it = std::lower_bound(in->unread.begin(), in->unread.end(), from);
       it != in->unread.end() && *it < static_cast<uint64_t>(in->pos + got); ++it)
    for (int k = 0; k < 4; ++k) {
      const int64_t i = static_cast<int64_t>(*it) + k - in->pos;
      if (i >= 0 && i < got) buf[i] = static_cast<uint8_t>("free"[k]);
    }
  in->pos += got;
  in->bytesRead += got;
  return static_cast<int>(got);
}

static int64_t SeekMovieInput(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<MovieInput*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return in->size;
  const int64_t to = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? in->pos + offset
                     : whence == SEEK_END ? in->size + offset
                                          : -1;
  if (to < 0) return AVERROR(EINVAL);
  in->pos = to;
  return to;
}

static void FreeMovieInput(AVIOContext* pb, MovieInput* in) {
  if (pb) av_freep(&pb->buffer);
  avio_context_free(&pb);
  delete in;
}

// A demuxer reading through `in`; null (the input freed) when it does not
// open.
static AVFormatContext* OpenMovieInput(const std::string& path, std::unique_ptr<MovieInput> in) {
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, in.get(), ReadMovieInput, nullptr, SeekMovieInput)
                           : nullptr;
  if (!pb) av_free(buffer);
  AVFormatContext* fmt = pb ? avformat_alloc_context() : nullptr;
  if (!fmt) {
    FreeMovieInput(pb, in.release());
    return nullptr;
  }
  fmt->pb = pb;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  fmt->opaque = in.get();
  // A failed open frees the context but not the input.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    FreeMovieInput(pb, in.release());
    return nullptr;
  }
  in.release();
  return fmt;
}

AVFormatContext* AvlAsset::OpenDemuxer(AvlFileUserData* userData) const {
  // Without export_all: the demuxer would file every item of the user data
  // it has no name for in a dictionary that scans its entries at each one
  // (0.4 s for 20,000 items, 21.6 s for 160,000), at every open. Open reads
  // those items itself, and the keys of metadata boxes too large for the
  // demuxer's dictionary, which it then does not see.
  auto in = std::make_unique<MovieInput>();
  in->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (in->fd < 0 || fstat(in->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  in->size = st.st_size;
  // The boxes to hide are found in the bytes this demuxer reads: a file
  // replaced or grown since the asset was opened is walked again here.
  AvlFileUserData walked;
  if (!userData) userData = &walked;
  MovieInput* counted = in.get();
  const AvlReadAt readAt = [counted](uint64_t at, void* to, size_t n) -> int64_t {
    for (;;) {
      const ssize_t got = pread(counted->fd, to, n, static_cast<off_t>(at));
      if (got >= 0) counted->bytesRead += got;
      if (got >= 0 || errno != EINTR) return got;
    }
  };
  AvlReadUserData(readAt, static_cast<uint64_t>(in->size), userData, nullptr);
  in->unread = userData->unread;
  std::sort(in->unread.begin(), in->unread.end());
  const bool hides = !in->unread.empty();
  AVFormatContext* fmt = OpenMovieInput(path, std::move(in));
  if (!fmt || !hides || std::strstr(fmt->iformat->name, "mov")) return fmt;
  // Another container's bytes read as boxes hide nothing of it.
  AvlCloseDemuxer(&fmt);
  *userData = {};
  auto plain = std::make_unique<MovieInput>();
  plain->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (plain->fd < 0 || fstat(plain->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  plain->size = st.st_size;
  return OpenMovieInput(path, std::move(plain));
}

void AvlCloseDemuxer(AVFormatContext** fmt) {
  if (!*fmt) return;
  AVIOContext* pb = (*fmt)->pb;
  auto* in = static_cast<MovieInput*>((*fmt)->opaque);
  avformat_close_input(fmt);
  FreeMovieInput(pb, in);
}

// ---- the sample table from the container's index ----------------------

namespace {

// Reads n bytes at `at` of the movie's file, counted among the bytes its
// open read.
bool ReadAt(MovieInput* in, uint64_t at, void* to, size_t n) {
  const ssize_t got = pread(in->fd, to, n, static_cast<off_t>(at));
  if (got > 0) in->bytesRead += got;
  return got == static_cast<ssize_t>(n);
}

struct BoxAt {
  uint32_t type = 0;
  uint64_t body = 0, end = 0;
};

// The box at `at` of a span ending at `end` of the file, by its header (a
// size of 0 runs to the span's end, 1 is given in 64 bits); false when it
// does not fit the span or does not read.
bool BoxHeaderAt(MovieInput* in, uint64_t at, uint64_t end, BoxAt* box) {
  uint8_t h[16];
  if (at >= end || end - at < 8 || !ReadAt(in, at, h, 8)) return false;
  uint64_t size = ReadBE32(h);
  box->type = ReadBE32(h + 4);
  uint64_t header = 8;
  if (size == 1) {
    if (end - at < 16 || !ReadAt(in, at + 8, h + 8, 8)) return false;
    size = uint64_t(ReadBE32(h + 8)) << 32 | ReadBE32(h + 12);
    header = 16;
  } else if (size == 0) {
    size = end - at;
  }
  if (size < header || size > end - at) return false;
  box->body = at + header;
  box->end = at + size;
  return true;
}

// The first box of `type` among the boxes from `from` to `to`.
bool FindBox(MovieInput* in, uint64_t from, uint64_t to, uint32_t type, BoxAt* found) {
  for (uint64_t at = from; at < to;) {
    BoxAt box;
    if (!BoxHeaderAt(in, at, to, &box)) return false;
    if (box.type == type) {
      *found = box;
      return true;
    }
    at = box.end;
  }
  return false;
}

// A track's composition offsets as the demuxer takes them from its
// composition offsets box: one per sample in decode order (up to the
// track's samples; those past the box's entries have none), and the shift
// that makes every decode time at most its presentation time (the most
// negative offset but those of the last entry); none for a track without
// the box.
struct CompositionOffsets {
  std::vector<int32_t> perSample;
  int64_t shift = 0;
};

// Reads them for the track of ID `trackId` from the first movie box of
// the movie's file, reading box headers and the one box; false when the
// track is not found where its boxes should be (a compressed movie box,
// say), the box does not read, or it holds an entry of no samples or an
// offset past 2^28 ticks (which the demuxer skips or refuses the box for).
bool ReadCompositionOffsets(MovieInput* in, int trackId, size_t samples, CompositionOffsets* out) {
  BoxAt moov, trak;
  if (!FindBox(in, 0, static_cast<uint64_t>(in->size), AvlFourCC("moov"), &moov)) return false;
  bool found = false;
  for (uint64_t at = moov.body; at < moov.end && !found; at = trak.end) {
    if (!BoxHeaderAt(in, at, moov.end, &trak)) return false;
    BoxAt tkhd;
    uint8_t h[24];
    if (trak.type != AvlFourCC("trak") ||
        !FindBox(in, trak.body, trak.end, AvlFourCC("tkhd"), &tkhd) || tkhd.end - tkhd.body < 24 ||
        !ReadAt(in, tkhd.body, h, 24))
      continue;
    found = static_cast<int>(ReadBE32(h[0] == 1 ? h + 20 : h + 12)) == trackId;
  }
  BoxAt mdia, minf, stbl, ctts;
  if (!found || !FindBox(in, trak.body, trak.end, AvlFourCC("mdia"), &mdia) ||
      !FindBox(in, mdia.body, mdia.end, AvlFourCC("minf"), &minf) ||
      !FindBox(in, minf.body, minf.end, AvlFourCC("stbl"), &stbl))
    return false;
  *out = {};
  if (!FindBox(in, stbl.body, stbl.end, AvlFourCC("ctts"), &ctts)) return true;
  uint8_t head[8];
  if (ctts.end - ctts.body < 8 || !ReadAt(in, ctts.body, head, 8)) return false;
  // Entries only as far as the box holds them, whatever its count says.
  const uint64_t entries = std::min<uint64_t>(ReadBE32(head + 4), (ctts.end - ctts.body - 8) / 8);
  std::vector<uint8_t> table(entries * 8);
  if (entries && !ReadAt(in, ctts.body + 8, table.data(), table.size())) return false;
  for (uint64_t i = 0; i < entries; ++i) {
    const int32_t count = static_cast<int32_t>(ReadBE32(&table[i * 8]));
    const int32_t offset = static_cast<int32_t>(ReadBE32(&table[i * 8 + 4]));
    // Entries the demuxer skips or refuses the box for are left to it.
    if (count <= 0 || offset <= -(1 << 28) || offset >= (1 << 28)) return false;
    if (i + 2 < entries && offset < 0) out->shift = std::max<int64_t>(out->shift, -int64_t{offset});
    for (int32_t k = 0; k < count && out->perSample.size() < samples; ++k)
      out->perSample.push_back(offset);
  }
  return true;
}

bool SameSample(const AvlSampleInfo& a, const AvlSampleInfo& b) {
  return a.pts == b.pts && a.dts == b.dts && a.duration == b.duration && a.pos == b.pos &&
         a.sync == b.sync && a.discard == b.discard;
}

// The sample a packet is: a packet without a presentation time is shown
// at its decode time.
AvlSampleInfo SampleOfPacket(const AVPacket* pkt) {
  AvlSampleInfo s;
  s.pts = pkt->pts == AV_NOPTS_VALUE ? AvlSampleInfo::kNoTime : pkt->pts;
  s.dts = pkt->dts == AV_NOPTS_VALUE ? AvlSampleInfo::kNoTime : pkt->dts;
  if (s.pts == AvlSampleInfo::kNoTime) s.pts = s.dts;
  s.duration = pkt->duration;
  s.pos = pkt->pos;
  s.sync = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
  s.discard = (pkt->flags & AV_PKT_FLAG_DISCARD) != 0;
  return s;
}

}  // namespace

// The sample tables of a movie box, as the MOV demuxer holds them after
// its open (its index: every sample's decode time, place, size and flags,
// the edit list applied), with the composition offsets read from the file
// and the durations the demuxer gives its packets: no packet is read for
// them. Only where the index is the whole track in file order (no
// fragments, no edit that drops or repeats samples) and every sample lies
// within the file; then the demuxer's own packets check the table where
// its rules could part from the demuxer's (the first few samples, most
// already read by the stream probe, and the last). False, with nothing
// kept, for ScanSamples to read the packets.
bool AvlAsset::IndexSamples(AVFormatContext* fmt, bool* readPackets) {
  *readPackets = false;
  if (!std::strstr(fmt->iformat->name, "mov")) return false;
  auto* in = static_cast<MovieInput*>(fmt->opaque);
  for (auto& t : tracks)
    if (t->kind == AvlMediaKind::kOther) fmt->streams[t->streamIndex]->discard = AVDISCARD_ALL;
  std::vector<std::vector<AvlSampleInfo>> tables(tracks.size());
  for (auto& t : tracks) {
    if (t->kind == AvlMediaKind::kOther) continue;
    AVStream* st = fmt->streams[t->streamIndex];
    const int n = avformat_index_get_entries_count(st);
    CompositionOffsets offsets;
    if (n <= 0 || n != st->nb_frames ||
        !ReadCompositionOffsets(in, st->id, static_cast<size_t>(n), &offsets))
      return false;
    // A packet the demuxer gives no duration (every one with composition
    // offsets) gets a frame at the stream's rate, rounded down.
    int64_t frameTicks = 0;
    const AVRational tb = st->time_base, rate = st->r_frame_rate;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (rate.num > 0 && rate.den > 0)
        frameTicks = av_rescale_rnd(1, int64_t{rate.den} * tb.den, int64_t{rate.num} * tb.num,
                                    AV_ROUND_DOWN);
      else if (int64_t{tb.num} * 1000 > tb.den)
        frameTicks = 1;
    }
    std::vector<AvlSampleInfo>& table = tables[t->streamIndex];
    table.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const AVIndexEntry* e = avformat_index_get_entry(st, k);
      if (!e || e->pos < 0 || e->size < 0 || e->pos + e->size > in->size ||
          (k && e->pos <= table.back().pos))
        return false;
      AvlSampleInfo s;
      s.dts = e->timestamp;
      s.pos = e->pos;
      s.sync = (e->flags & AVINDEX_KEYFRAME) != 0;
      s.discard = (e->flags & AVINDEX_DISCARD_FRAME) != 0;
      if (static_cast<size_t>(k) < offsets.perSample.size()) {
        s.pts = s.dts + offsets.shift + offsets.perSample[k];
      } else {
        s.pts = s.dts;
        const AVIndexEntry* next = k + 1 < n ? avformat_index_get_entry(st, k + 1) : nullptr;
        const int64_t nextDts = next ? next->timestamp : st->duration;
        if (nextDts >= s.dts) s.duration = nextDts - s.dts;
      }
      if (s.duration <= 0) s.duration = frameTicks;
      table.push_back(s);
    }
  }
  // The check: the first kChecked samples of each track as the demuxer
  // hands them out, then each track's last.
  constexpr size_t kChecked = 3;
  constexpr int kMostPackets = 64;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  *readPackets = true;
  std::vector<size_t> seen(tracks.size(), 0);
  auto unchecked = [&] {
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i]->kind != AvlMediaKind::kOther && seen[i] < std::min(kChecked, tables[i].size()))
        return true;
    return false;
  };
  bool agrees = true;
  for (int read = 0; agrees && unchecked() && read < kMostPackets && av_read_frame(fmt, pkt) >= 0;
       ++read) {
    const size_t i = static_cast<size_t>(pkt->stream_index);
    if (i < tracks.size() && tracks[i]->kind != AvlMediaKind::kOther && seen[i] < tables[i].size())
      agrees = SameSample(SampleOfPacket(pkt), tables[i][seen[i]++]);
    av_packet_unref(pkt);
  }
  agrees = agrees && !unchecked();
  // The seek lands on a sample at or before the last (its times go by
  // presentation); each of the track's samples met from there is checked
  // against the one at its place.
  for (size_t i = 0; agrees && i < tracks.size(); ++i) {
    if (tracks[i]->kind == AvlMediaKind::kOther || tables[i].empty()) continue;
    const std::vector<AvlSampleInfo>& table = tables[i];
    agrees = av_seek_frame(fmt, static_cast<int>(i), table.back().dts,
                           AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD) >= 0;
    bool met = false;
    for (int read = 0; agrees && !met && read < kMostPackets && av_read_frame(fmt, pkt) >= 0;
         ++read) {
      if (static_cast<size_t>(pkt->stream_index) == i) {
        const auto at =
            std::lower_bound(table.begin(), table.end(), pkt->pos,
                             [](const AvlSampleInfo& s, int64_t pos) { return s.pos < pos; });
        agrees = at != table.end() && SameSample(SampleOfPacket(pkt), *at) &&
                 !(pkt->flags & AV_PKT_FLAG_CORRUPT);
        met = at + 1 == table.end();
      }
      av_packet_unref(pkt);
    }
    agrees = agrees && met;
  }
  av_packet_free(&pkt);
  if (!agrees) return false;
  for (size_t i = 0; i < tracks.size(); ++i) tracks[i]->samples = std::move(tables[i]);
  return true;
}

// One pass over the packets of the visual and timecode tracks (the others
// are skipped unread) gives every sample's times, position and flags.
bool AvlAsset::ScanSamples(AVFormatContext* fmt) {
  for (auto& t : tracks)
    if (t->kind == AvlMediaKind::kOther) fmt->streams[t->streamIndex]->discard = AVDISCARD_ALL;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  std::vector<bool> lastCut(tracks.size(), false);
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index >= 0 && pkt->stream_index < static_cast<int>(tracks.size())) {
      // A sample known only by its decode time (AVI) is presented then,
      // unless the codec reorders frames.
      const AVCodecParameters* par = fmt->streams[pkt->stream_index]->codecpar;
      if (pkt->pts == AV_NOPTS_VALUE && par->video_delay > 0)
        tracks[pkt->stream_index]->lacksPresentationTimes = true;
      tracks[pkt->stream_index]->samples.push_back(SampleOfPacket(pkt));
      lastCut[pkt->stream_index] = (pkt->flags & AV_PKT_FLAG_CORRUPT) != 0;
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // A file cut short (an interrupted copy) ends inside its last sample,
  // which the demuxer hands out short and marked corrupt: no decoder can
  // make a frame of it, so it is no sample.
  for (size_t i = 0; i < tracks.size(); ++i)
    if (lastCut[i]) tracks[i]->samples.pop_back();
  return true;
}

void AvlAsset::FinishSamples() {
  for (auto& t : tracks) {
    // A track whose samples carry no times cannot be walked.
    if (t->lacksPresentationTimes) t->hasCursors = false;
    for (const AvlSampleInfo& s : t->samples)
      if (s.pts == AvlSampleInfo::kNoTime) t->hasCursors = false;
    // File order is what FindSample searches; demuxers hand out packets
    // of one stream in file order except for rare interleaving quirks.
    for (size_t i = 1; i < t->samples.size(); ++i)
      if (t->samples[i].pos >= 0 && t->samples[i].pos < t->samples[i - 1].pos)
        t->hasCursors = false;
    t->BuildOrders();
  }
}

std::vector<const AvlTrack*> AvlAsset::TracksWithKind(AvlMediaKind kind) const {
  std::vector<const AvlTrack*> out;
  for (auto& t : tracks)
    if (t->kind == kind) out.push_back(t.get());
  return out;
}

// ---- cursors ------------------------------------------------------------

std::unique_ptr<AvlSampleCursor> AvlSampleCursor::AtFirstSampleInDecodeOrder(
    const AvlTrack* track) {
  if (!track || !track->CanProvideSampleCursors() || track->Samples().empty()) return nullptr;
  return std::make_unique<AvlSampleCursor>(track, 0);
}

int64_t AvlSampleCursor::StepInDecodeOrderByCount(int64_t count) {
  int64_t n = static_cast<int64_t>(track->Samples().size());
  int64_t to = std::clamp<int64_t>(index + count, 0, n - 1);
  int64_t moved = to - index;
  index = static_cast<int>(to);
  return moved;
}

int64_t AvlSampleCursor::StepInPresentationOrderByCount(int64_t count) {
  int64_t n = static_cast<int64_t>(track->Samples().size());
  int64_t rank = track->PresentationRank(index);
  int64_t to = std::clamp<int64_t>(rank + count, 0, n - 1);
  index = track->DecodeIndexAtRank(static_cast<int>(to));
  return to - rank;
}

void AvlSampleCursor::StepByPresentationTime(AvlTime delta, bool* wasPinned) {
  AvlTime target = AvlTimeAdd(PresentationTimeStamp(), delta);
  const auto& s = track->Samples();
  int n = static_cast<int>(s.size());
  // The last sample in presentation order that starts at or before target.
  int lo = 0, hi = n - 1, best = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (AvlTimeCompare(track->TimeOf(s[track->DecodeIndexAtRank(mid)].pts), target) <= 0)
      best = mid, lo = mid + 1;
    else
      hi = mid - 1;
  }
  bool pinned = best < 0 ||
                (best == n - 1 &&
                 AvlTimeCompare(track->TimeOf(s[track->DecodeIndexAtRank(best)].pts), target) < 0);
  if (best < 0) best = 0;
  index = track->DecodeIndexAtRank(best);
  if (wasPinned) *wasPinned = pinned;
}

AvlTime AvlSampleCursor::PresentationTimeStamp() const {
  return track->TimeOf(track->Samples()[index].pts);
}

AvlTime AvlSampleCursor::CurrentSampleDuration() const {
  int64_t d = track->Samples()[index].duration;
  return d > 0 ? track->TimeOf(d) : AvlTime::Invalid();
}

bool AvlSampleCursor::IsFullSync() const { return track->Samples()[index].sync; }
bool AvlSampleCursor::IsDiscarded() const { return track->Samples()[index].discard; }

// ---- sample buffers -----------------------------------------------------

AvlSampleBuffer::AvlSampleBuffer() : packet(av_packet_alloc()) {}
AvlSampleBuffer::~AvlSampleBuffer() { av_packet_free(&packet); }
const uint8_t* AvlSampleBuffer::Data() const { return packet ? packet->data : nullptr; }
int AvlSampleBuffer::Size() const { return packet ? packet->size : 0; }

AvlSampleBufferGenerator::AvlSampleBufferGenerator(const AvlAsset* asset) : asset(asset) {}

AvlSampleBufferGenerator::~AvlSampleBufferGenerator() {
  AvlCloseDemuxer(&fmt);
}

// The next packet of the track from the demuxer, with its decode index.
bool AvlSampleBufferGenerator::ReadPacket(const AvlTrack* track, AVPacket* pkt, int* index) {
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == track->StreamIndex()) {
      int64_t pts = pkt->pts == AV_NOPTS_VALUE ? AvlSampleInfo::kNoTime : pkt->pts;
      int64_t dts = pkt->dts == AV_NOPTS_VALUE ? AvlSampleInfo::kNoTime : pkt->dts;
      if (pts == AvlSampleInfo::kNoTime) pts = dts;
      *index = track->FindSample(pkt->pos, pts, dts);
      return true;
    }
    av_packet_unref(pkt);
  }
  return false;
}

std::unique_ptr<AvlSampleBuffer> AvlSampleBufferGenerator::CreateSampleBufferForCursor(
    const AvlSampleCursor& cursor) {
  const AvlTrack* track = cursor.Track();
  int want = cursor.DecodeIndex();
  if (!fmt) {
    fmt = asset->OpenDemuxer();
    if (!fmt) return nullptr;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (static_cast<int>(i) != track->StreamIndex()) fmt->streams[i]->discard = AVDISCARD_ALL;
    nextIndex = 0;
  }
  auto buf = std::make_unique<AvlSampleBuffer>();
  if (!buf->packet) return nullptr;
  // Two attempts after a seek: exactly at the sample, then from the start.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (nextIndex != want) {
      const AvlSampleInfo& s = track->Samples()[want];
      int64_t ts = attempt == 0 ? (s.dts != AvlSampleInfo::kNoTime ? s.dts : s.pts) : INT64_MIN / 2;
      int flags = AVSEEK_FLAG_BACKWARD | (attempt == 0 ? AVSEEK_FLAG_ANY : 0);
      if (attempt == 2 || av_seek_frame(fmt, track->StreamIndex(), ts, flags) < 0) {
        if (attempt == 2) break;
        continue;
      }
      nextIndex = -1;
    }
    int got = -1;
    while (ReadPacket(track, buf->packet, &got)) {
      nextIndex = got < 0 ? -1 : got + 1;
      if (got == want) {
        buf->presentationTime = cursor.PresentationTimeStamp();
        buf->duration = cursor.CurrentSampleDuration();
        buf->format = &track->FormatDescription();
        return buf;
      }
      av_packet_unref(buf->packet);
      if (got > want) break;  // the seek landed past it
    }
    nextIndex = -2;  // position unknown: seek next time
  }
  return nullptr;
}

// ---- asset readers ------------------------------------------------------

struct AvlAssetReader::Decoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  bool draining = false;
  ~Decoder() {
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

AvlAssetReader::AvlAssetReader(const AvlAsset* asset, const AvlTrack* track, bool decode)
    : asset(asset), track(track), decode(decode) {}

AvlAssetReader::~AvlAssetReader() {
  AvlCloseDemuxer(&fmt);
}

bool AvlAssetReader::StartReading() {
  if (status != kUnknown || !track) return false;
  status = kFailed;
  fmt = asset->OpenDemuxer();
  if (!fmt || track->StreamIndex() >= static_cast<int>(fmt->nb_streams)) return false;
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (static_cast<int>(i) != track->StreamIndex()) fmt->streams[i]->discard = AVDISCARD_ALL;
  if (decode) {
    decoder = std::make_unique<Decoder>();
    decoder->ctx = AvlOpenDecoder(track->FormatDescription(),
                                  fmt->streams[track->StreamIndex()]->time_base, 0);
    decoder->frame = av_frame_alloc();
    if (!decoder->ctx || !decoder->frame) return false;
  }
  status = kReading;
  return true;
}

std::unique_ptr<AvlSampleBuffer> AvlAssetReader::CopyNextSampleBuffer() {
  if (status != kReading) return nullptr;
  auto buf = std::make_unique<AvlSampleBuffer>();
  const AVStream* st = fmt->streams[track->StreamIndex()];
  // Times in the track's ticks, whatever the stream's time base is.
  auto timeOf = [st](int64_t ticks) {
    if (ticks == AV_NOPTS_VALUE) return AvlTime::Invalid();
    return AvlTime::Make(ticks * st->time_base.num, st->time_base.den);
  };
  buf->format = &track->FormatDescription();
  for (;;) {
    if (decode) {
      int r = avcodec_receive_frame(decoder->ctx, decoder->frame);
      if (r == 0) {
        buf->presentationTime = timeOf(decoder->frame->best_effort_timestamp);
        buf->duration = decoder->frame->pkt_duration > 0 ? timeOf(decoder->frame->pkt_duration)
                                                         : AvlTime::Invalid();
        av_frame_unref(decoder->frame);
        return buf;
      }
      if (r == AVERROR_EOF) break;
      if (r != AVERROR(EAGAIN)) {
        status = kFailed;
        return nullptr;
      }
      if (decoder->draining) break;
    }
    int r = av_read_frame(fmt, buf->packet);
    if (r < 0) {
      if (!decode) break;
      decoder->draining = true;
      avcodec_send_packet(decoder->ctx, nullptr);
      continue;
    }
    if (buf->packet->stream_index != track->StreamIndex()) {
      av_packet_unref(buf->packet);
      continue;
    }
    if (!decode) {
      buf->presentationTime =
          timeOf(buf->packet->pts != AV_NOPTS_VALUE ? buf->packet->pts : buf->packet->dts);
      buf->duration =
          buf->packet->duration > 0 ? timeOf(buf->packet->duration) : AvlTime::Invalid();
      return buf;
    }
    // A packet the decoder refuses is skipped, as a damaged stream would be.
    avcodec_send_packet(decoder->ctx, buf->packet);
    av_packet_unref(buf->packet);
  }
  status = kCompleted;
  return nullptr;
}

void AvlAssetReader::CancelReading() {
  if (status == kReading) status = kCancelled;
}
