// First frame of a GIF through giflib, read record by record: slurping the
// whole file would allocate every frame, and a malicious file can declare
// thousands of huge ones. Pixels outside the first frame are transparent.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/decoders.h"
#include "imaging/limits.h"

namespace tessary::imaging_detail {
namespace {

// The input span and the offset of the next unread byte; read_bytes clamps every read, so pos
// never passes data.size().
struct Reader {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

// giflib's input callback: copies at most the bytes still left, so near the end it returns fewer
// than count (0 once exhausted) and leaves the shortfall for giflib to report.
int read_bytes(GifFileType* gif, GifByteType* out, int count) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(count), r->data.size() - r->pos);
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// Deleter for the unique_ptr, so every early return in decode_gif closes the handle; the close
// status is discarded.
struct GifClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

// GifErrorString may return null for a code it does not know, hence the fallback text.
Error gif_error(int code) {
  const char* text = GifErrorString(code);
  return error(std::string("GIF: ") + (text ? text : "corrupt data"));
}

// Skips the data sub-blocks that follow an extension's first block.
bool skip_extension_blocks(GifFileType* gif, GifByteType* block) {
  // Each DGifGetExtensionNext call consumes one sub-block; giflib sets block to null after the
  // last one, which ends the loop.
  while (block != nullptr)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

}  // namespace

Result<RgbaImage> decode_gif(std::span<const uint8_t> data, SizeLimit limit) {
  Reader reader;
  reader.data = data;
  int code = 0;
  // reader is passed as UserData, and because it is declared before gif it is destroyed after the
  // handle is closed.
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, read_bytes, &code));
  if (!gif) return gif_error(code);

  // -1 means no transparent index; only the last graphics control block before the image counts,
  // since each later one overwrites this.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gif_error(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return error("GIF: no image in file");
    if (type == EXTENSION_RECORD_TYPE) {
      int ext_code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &ext_code, &block) == GIF_ERROR) return gif_error(gif->Error);
      GraphicsControlBlock gcb;
      // block[0] is the sub-block's length byte and block + 1 its payload.
      if (ext_code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
          DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      if (!skip_extension_blocks(gif.get(), block)) return gif_error(gif->Error);
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
  }

  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
    return error("GIF: bad frame bounds");
  // A frame's local colour table takes precedence over the global one.
  const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colors == nullptr) return error("GIF: no colour table");

  // The canvas covers both the logical screen and the frame: a 100x50 screen with a frame at Left
  // 90 and Width 20 gives width 110.
  const uint64_t width = std::max<uint64_t>(static_cast<uint64_t>(gif->SWidth), uint64_t(frame.Left) + frame.Width);
  const uint64_t height = std::max<uint64_t>(static_cast<uint64_t>(gif->SHeight), uint64_t(frame.Top) + frame.Height);
  if (Status size = check_image_size(width, height, limit); !size) return error("GIF: " + size.error());

  // The frame's colour indexes are gathered line by line and the canvas is
  // made only once they all arrived, so a truncated file that claims a huge
  // frame costs what it holds, not the claimed size.
  const size_t frame_width = static_cast<size_t>(frame.Width);
  std::vector<GifPixelType> indexes;
  std::vector<GifPixelType> line(frame_width);
  std::vector<int> row_of_line;
  auto take_line = [&](int y) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return false;
    indexes.insert(indexes.end(), line.begin(), line.end());
    row_of_line.push_back(y);
    return true;
  };
  if (frame.Interlace) {
    // With height 10 the passes read rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass])
        if (!take_line(y)) return gif_error(gif->Error);
  } else {
    for (int y = 0; y < frame.Height; ++y)
      if (!take_line(y)) return gif_error(gif->Error);
  }

  RgbaImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  // Zero-filled, so pixels outside the frame, transparent indexes and indexes past the colour
  // table stay transparent black.
  image.rgba.assign(width * height * 4, 0);
  for (size_t i = 0; i < row_of_line.size(); ++i) {
    const GifPixelType* in = indexes.data() + i * frame_width;
    // Row Top + y, column Left: Top 2, y 3, canvas width 110 and Left 90 give byte offset ((5 ×
    // 110) + 90) × 4 = 2560.
    uint8_t* out = image.rgba.data() + ((size_t(frame.Top) + size_t(row_of_line[i])) * width + size_t(frame.Left)) * 4;
    for (size_t x = 0; x < frame_width; ++x, out += 4) {
      const int index = in[x];
      if (index == transparent || index >= colors->ColorCount) continue;
      const GifColorType& c = colors->Colors[index];
      out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
    }
  }
  return image;
}

}  // namespace tessary::imaging_detail
