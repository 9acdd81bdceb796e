// WebP through libwebp; an animation gives its first frame composed on its
// canvas. The canvas size is checked before the decoder allocates it.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/decoders.h"
#include "imaging/limits.h"

namespace tessary::imaging_detail {
namespace {

// Deleter that lets unique_ptr release the demuxer with WebPDemuxDelete on every return path.
struct DemuxFree {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimFree {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Reads the canvas size from the container first and checks it against the limit, so an oversized
// canvas is refused before WebPAnimDecoderNew allocates it. Only then is the decoder built and the
// first frame, composed on the full canvas, taken in RGBA.
Result<RgbaImage> first_animation_frame(const WebPData& input, SizeLimit limit) {
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&input));
  if (!demux) return error("WebP: corrupt container");
  const uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  if (Status size = check_image_size(width, height, limit); !size) return error("WebP: " + size.error());

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return error("WebP: decoder version mismatch");
  options.color_mode = MODE_RGBA;
  // Decodes on the calling thread, with no worker threads of libwebp's own.
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimFree> decoder(WebPAnimDecoderNew(&input, &options));
  if (!decoder) return error("WebP: corrupt animation");
  uint8_t* pixels = nullptr;
  int timestamp = 0;
  // The timestamp is read only because the call needs somewhere to write it.
  if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) return error("WebP: corrupt first frame");

  RgbaImage image;
  image.width = width;
  image.height = height;
  // The frame buffer belongs to the decoder and is freed when it is destroyed at return, so the
  // pixels are copied out. The count is done in size_t: 40000 x 40000 x 4 is 6.4e9 and would wrap
  // in 32 bits.
  image.rgba.assign(pixels, pixels + size_t{width} * height * 4);
  return image;
}

}  // namespace

Result<RgbaImage> decode_webp(std::span<const uint8_t> data, SizeLimit limit) {
  WebPBitstreamFeatures features;
  // WebPGetFeatures reads only the header, so the size check below happens before any pixel memory
  // is allocated.
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return error("WebP: corrupt header");
  // An animated file takes the composed-canvas path, which checks the canvas size itself.
  if (features.has_animation) return first_animation_frame(WebPData{data.data(), data.size()}, limit);
  if (Status size = check_image_size(uint64_t(features.width), uint64_t(features.height), limit); !size)
    return error("WebP: " + size.error());

  RgbaImage image;
  image.width = static_cast<uint32_t>(features.width);
  image.height = static_cast<uint32_t>(features.height);
  image.rgba.resize(size_t{image.width} * image.height * 4);
  // A stride of exactly width times 4 bytes means packed rows that fill the buffer sized above
  // with no padding.
  const int stride = static_cast<int>(image.width * 4);
  // WebPDecodeRGBAInto writes into the given buffer and returns null on failure.
  if (WebPDecodeRGBAInto(data.data(), data.size(), image.rgba.data(), image.rgba.size(), stride) == nullptr)
    return error("WebP: corrupt image data");
  return image;
}

}  // namespace tessary::imaging_detail
