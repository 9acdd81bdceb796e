#pragma once
// The program's image codecs for the clipboard image reader and writer.

#include "clipboard/image_codec.h"

namespace tessary {

ImageCodec imaging_codec();

}  // namespace tessary
