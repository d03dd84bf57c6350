// The workbook's MSODRAWINGGROUP: the drawing group (the shape id clusters each sheet's
// drawing takes), the BLIP store with each image the pictures show, once, and the
// defaults Excel writes; its body goes on in CONTINUE records.

#include <zlib.h>

#include <algorithm>

#include "biff/chart_substream_writer.h"
#include "biff/body_reader.h"
#include "biff/drawing_writer.h"
#include "biff/office_art.h"
#include "biff/office_art_writer.h"
#include "biff/writer_context.h"
#include "model/drawing_layer.h"
#include "platform/crypto/primitives.h"

namespace qvorn::biff {

namespace {

namespace art = office_art;
using model::CDrawingObject;
using model::DrawingKind;
using model::ImageFormat;

constexpr std::uint16_t kDrawingGroup = 0x00EB;
constexpr std::uint32_t kClusterSize = 1024;
constexpr std::size_t kBmpFileHeader = 14;

std::uint8_t storeTypeOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::Emf: return 2;
    case ImageFormat::Wmf: return 3;
    case ImageFormat::Pict: return 4;
    case ImageFormat::Jpeg: return 5;
    case ImageFormat::Png: return 6;
    case ImageFormat::Dib: return 7;
    case ImageFormat::Tiff: return 0x11;
    case ImageFormat::Unknown: break;
  }
  return 1;
}

bool isMetafile(ImageFormat format) {
  return format == ImageFormat::Emf || format == ImageFormat::Wmf || format == ImageFormat::Pict;
}

// A metafile's bounds (in its own units) and size (EMU) for the blip's header: from an
// EMF's header, from a WMF's placeable header; none otherwise.
void metafileBounds(const model::CImage& image, std::int32_t bounds[4], std::int32_t size[2]) {
  BodyReader header(image.bytes);
  std::fill(bounds, bounds + 4, 0);
  std::fill(size, size + 2, 0);
  if (image.format == ImageFormat::Emf && header.u32(0) == 1) {
    for (int i = 0; i < 4; ++i) bounds[i] = header.i32(8 + 4 * static_cast<std::size_t>(i));
    size[0] = (header.i32(32) - header.i32(24)) * 360;  // 0.01 mm to EMU
    size[1] = (header.i32(36) - header.i32(28)) * 360;
  } else if (image.format == ImageFormat::Wmf && header.u32(0) == 0x9AC6CDD7u) {
    for (int i = 0; i < 4; ++i) bounds[i] = header.i16(6 + 2 * static_cast<std::size_t>(i));
    std::int32_t inch = std::max<std::int32_t>(1, header.u16(14));
    size[0] = (bounds[2] - bounds[0]) * 914400 / inch;
    size[1] = (bounds[3] - bounds[1]) * 914400 / inch;
  }
}

// The blip record of an image: its UID (the MD5 of its data), then a bitmap's tag and
// data, or a metafile's header and its deflated data.
void writeBlip(art::Builder& out, const model::CImage& image) {
  std::span<const std::uint8_t> data(image.bytes);
  if (image.format == ImageFormat::Dib && data.size() >= kBmpFileHeader) data = data.subspan(kBmpFileHeader);
  crypto::Md5 md5;
  md5.update(data);
  crypto::Md5Digest uid = md5.digest();
  std::size_t blip = out.begin(0, art::blipInstanceOf(image.format), art::blipTypeOf(image.format));
  out.raw(uid);
  if (isMetafile(image.format)) {
    uLongf packed = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> deflated(packed);
    if (compress2(deflated.data(), &packed, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
      packed = 0;
    }
    deflated.resize(packed);
    std::int32_t bounds[4], size[2];
    metafileBounds(image, bounds, size);
    out.u32(static_cast<std::uint32_t>(data.size()));
    for (std::int32_t v : bounds) out.u32(static_cast<std::uint32_t>(v));
    for (std::int32_t v : size) out.u32(static_cast<std::uint32_t>(v));
    out.u32(static_cast<std::uint32_t>(deflated.size()));
    out.u8(0x00);  // deflated
    out.u8(0xFE);  // no filter
    out.raw(deflated);
  } else {
    out.u8(0xFF);
    out.raw(data);
  }
  out.end(blip);
}

}  // namespace

BiffDrawingPlan planBiffDrawings(const CWorkbook& workbook) {
  BiffDrawingPlan plan;
  plan.sheets.resize(workbook.Worksheets.size());
  plan.blip.assign(workbook.Pictures.images.size(), 0);
  plan.uses.assign(workbook.Pictures.images.size(), 0);
  std::uint32_t drawings = 0;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    const model::CWorksheet& sheet = workbook.Worksheets.at(i);
    // A chart sheet's substream is its chart's records: it holds no drawing of its own.
    if (writesChartSheet(sheet)) continue;
    std::uint32_t shapes = 0;
    model::forEachWritableDrawingObject(workbook, sheet, sheet.Drawing.objects, [&](const CDrawingObject& o) {
      ++shapes;
      if (o.kind == DrawingKind::Picture) ++plan.uses[o.picture];
    });
    shapes += static_cast<std::uint32_t>(sheet.Comments.size());  // each comment's box
    if (shapes == 0) continue;
    BiffDrawingPlan::Sheet& s = plan.sheets[i];
    s.drawingId = ++drawings;
    s.shapes = shapes + 1;  // and the patriarch
    s.firstCluster = plan.clusters + 1;
    plan.clusters += (s.shapes + kClusterSize - 1) / kClusterSize;
  }
  for (std::uint32_t k = 0; k < plan.uses.size(); ++k) {
    if (plan.uses[k] == 0) continue;
    plan.written.push_back(k);
    plan.blip[k] = static_cast<std::uint32_t>(plan.written.size());
  }
  return plan;
}

void writeDrawingGroup(WriterContext& c, const BiffDrawingPlan& plan) {
  if (plan.empty()) return;
  const CWorkbook& workbook = c.workbook;
  art::Builder out;
  std::size_t group = out.begin(art::kContainerVersion, 0, art::kDggContainer);
  // The clusters: each sheet's, with the ids it uses.
  std::uint32_t saved = 0, drawings = 0;
  for (const BiffDrawingPlan::Sheet& s : plan.sheets) {
    saved += s.shapes;
    drawings += s.drawingId != 0 ? 1 : 0;
  }
  std::size_t dgg = out.begin(0, 0, art::kDgg);
  out.u32((plan.clusters + 1) * kClusterSize);  // the first id past every cluster
  out.u32(plan.clusters + 1);
  out.u32(saved);
  out.u32(drawings);
  for (const BiffDrawingPlan::Sheet& s : plan.sheets) {
    if (s.drawingId == 0) continue;
    for (std::uint32_t left = s.shapes; left > 0;) {
      std::uint32_t used = std::min(left, kClusterSize);
      out.u32(s.drawingId);
      out.u32(used);
      left -= used;
    }
  }
  out.end(dgg);
  if (!plan.written.empty()) {
    std::size_t store = out.begin(art::kContainerVersion, static_cast<std::uint16_t>(plan.written.size()), art::kBStoreContainer);
    for (std::uint32_t k : plan.written) {
      const model::CImage& image = workbook.Pictures.images[k];
      art::Builder blip;
      writeBlip(blip, image);
      std::uint8_t type = storeTypeOf(image.format);
      std::size_t entry = out.begin(2, type, art::kBse);
      out.u8(type);
      out.u8(isMetafile(image.format) ? 4 : type);
      out.raw(std::span<const std::uint8_t>(blip.bytes()).subspan(8, 16));  // the blip's UID
      out.u16(0x00FF);
      out.u32(static_cast<std::uint32_t>(blip.bytes().size()));
      out.u32(plan.uses[k]);
      out.u32(0);  // no delay stream: the blip follows
      out.u8(0).u8(0).u8(0).u8(0);
      out.raw(blip.bytes());
      out.end(entry);
    }
    out.end(store);
  }
  std::size_t defaults = out.begin(3, 3, art::kOpt);
  out.u16(0x00BF).u32(0x00080008);  // text: fit the shape to its text
  out.u16(art::kPropFillColor).u32(0x08000041);
  out.u16(art::kPropLineColor).u32(0x08000040);
  out.end(defaults);
  std::size_t menu = out.begin(0, 4, art::kSplitMenuColors);
  out.u32(0x0800000D).u32(0x0800000C).u32(0x08000017).u32(0x100000F7);
  out.end(menu);
  out.end(group);
  writeContinued(c, kDrawingGroup, out.bytes());
}

}  // namespace qvorn::biff
