#pragma once
// One text-recognition engine (Tesseract) loaded with its languages. An
// engine serves one thread at a time. The engine library is loaded when the
// first engine is made, not at start: most sessions never recognise an image.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tesseract {
class TessBaseAPI;
}

namespace tessary {

class TextEngine {
 public:
  // `languages` as the engine names them ("eng", "deu+eng").
  static Result<std::unique_ptr<TextEngine>> create(const std::filesystem::path& data_dir,
                                                    const std::string& languages);
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // The recognised lines in the engine's reading order, each without its
  // line break; empty when the image holds no text. The pixels are freed
  // as soon as they are handed over, and the engine's own copies of them
  // before it returns.
  Result<std::vector<std::string>> recognize_lines(RgbaImage image);

  // Whether the engine still holds a picture it was given.
  bool holds_image() const;

 private:
  explicit TextEngine(tesseract::TessBaseAPI* api);
  tesseract::TessBaseAPI* api_;  // owned; ended through the engine library
};

}  // namespace tessary
