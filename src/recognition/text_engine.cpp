#include "recognition/text_engine.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <climits>
#include <mutex>

#include "base/text.h"
#include "recognition/recognition_error.h"

namespace tessary {
namespace {

// Loading writes the engine library's global parameters (the debug file
// among them), so engines are made and ended one at a time; recognising
// runs in parallel.
std::mutex& creation_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

TextEngine::TextEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}

TextEngine::~TextEngine() {
  std::lock_guard<std::mutex> lock(creation_mutex());
  api_.reset();
}

Result<std::unique_ptr<TextEngine>> TextEngine::create(const std::filesystem::path& data_dir,
                                                       const std::string& languages) {
  std::lock_guard<std::mutex> lock(creation_mutex());
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // The engine's own progress and warnings would go to standard error on
  // every image. A global: set once, as recognitions elsewhere read it.
  static const bool quiet = api->SetVariable("debug_file", "/dev/null");
  (void)quiet;
  if (api->Init(data_dir.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    return recognition_error("the text recognition engine did not load its languages \"" + languages + "\"",
                             kNoEngineCode);
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return std::unique_ptr<TextEngine>(new TextEngine(std::move(api)));
}

Result<std::vector<std::string>> TextEngine::recognize_lines(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
      image.rgba.size() < std::size_t{image.width} * image.height * 4) {
    return recognition_error("the image has no usable pixels", kImageNotAcceptedCode);
  }
  // The engine's parallel loops would spin a team of threads on every core;
  // recognitions already run one per thread, and under load the team is
  // many times slower than this thread alone.
  omp_set_max_active_levels(0);
  const int width = static_cast<int>(image.width);
  api_->SetImage(image.rgba.data(), width, static_cast<int>(image.height), 4, width * 4);
  const int status = api_->Recognize(nullptr);
  std::vector<std::string> lines;
  if (status != 0) {
    api_->Clear();
    return recognition_error("the text recognition engine failed on the image", kRecognitionFailedCode);
  }
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (it) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      std::string line = sanitize_utf8(text.get());
      // The engine ends each line with a line break (two at a block's end).
      while (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api_->Clear();
  return lines;
}

}  // namespace tessary
