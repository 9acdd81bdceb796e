#include "recognition/text_engine.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/capi.h>

#include <climits>
#include <mutex>

#include "base/text.h"
#include "recognition/recognition_error.h"

namespace tessary {
namespace {

// The engine's C entry points, looked up in the library once it is loaded.
// The header gives their types only; nothing here links the library.
struct EngineLibrary {
  decltype(&TessBaseAPICreate) create;
  decltype(&TessBaseAPIDelete) destroy;
  decltype(&TessBaseAPISetVariable) set_variable;
  decltype(&TessBaseAPIInit2) init;
  decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode;
  decltype(&TessBaseAPISetImage2) set_image;
  decltype(&TessBaseAPIRecognize) recognize;
  decltype(&TessBaseAPIGetIterator) get_iterator;
  decltype(&TessBaseAPIClear) clear;
  decltype(&TessBaseAPIGetInputImage) input_image;
  decltype(&TessResultIteratorGetUTF8Text) iterator_text;
  decltype(&TessResultIteratorNext) iterator_next;
  decltype(&TessResultIteratorDelete) iterator_delete;
  decltype(&TessDeleteText) delete_text;
  // From the image library the engine is built on.
  decltype(&pixCreateNoInit) pix_create;
  decltype(&pixGetData) pix_data;
  decltype(&pixGetWpl) pix_words_per_line;
  decltype(&pixDestroy) pix_destroy;
  // From the OpenMP runtime the library runs on; absent when it was built
  // without one.
  void (*set_max_active_levels)(int);
};

template <typename F>
bool resolve(void* handle, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (!out && missing.empty()) missing = name;
  return out != nullptr;
}

Result<EngineLibrary> load_engine_library() {
  // Kept loaded for the life of the process: engines are cached and made
  // again at any time, and the library's globals (the debug file) must stay.
  void* handle = dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return recognition_error(std::string("the text recognition engine did not load: ") + (why ? why : "unknown error"),
                             kNoEngineCode);
  }
  EngineLibrary lib{};
  std::string missing;
  resolve(handle, "TessBaseAPICreate", lib.create, missing);
  resolve(handle, "TessBaseAPIDelete", lib.destroy, missing);
  resolve(handle, "TessBaseAPISetVariable", lib.set_variable, missing);
  resolve(handle, "TessBaseAPIInit2", lib.init, missing);
  resolve(handle, "TessBaseAPISetPageSegMode", lib.set_page_seg_mode, missing);
  resolve(handle, "TessBaseAPISetImage2", lib.set_image, missing);
  resolve(handle, "TessBaseAPIRecognize", lib.recognize, missing);
  resolve(handle, "TessBaseAPIGetIterator", lib.get_iterator, missing);
  resolve(handle, "TessBaseAPIClear", lib.clear, missing);
  resolve(handle, "TessBaseAPIGetInputImage", lib.input_image, missing);
  resolve(handle, "TessResultIteratorGetUTF8Text", lib.iterator_text, missing);
  resolve(handle, "TessResultIteratorNext", lib.iterator_next, missing);
  resolve(handle, "TessResultIteratorDelete", lib.iterator_delete, missing);
  resolve(handle, "TessDeleteText", lib.delete_text, missing);
  // Searched through the library's own dependencies, as are the next ones.
  resolve(handle, "pixCreateNoInit", lib.pix_create, missing);
  resolve(handle, "pixGetData", lib.pix_data, missing);
  resolve(handle, "pixGetWpl", lib.pix_words_per_line, missing);
  resolve(handle, "pixDestroy", lib.pix_destroy, missing);
  if (!missing.empty()) {
    return recognition_error("the text recognition engine did not load: it has no " + missing, kNoEngineCode);
  }
  // Its OpenMP runtime is among them too.
  lib.set_max_active_levels = reinterpret_cast<void (*)(int)>(dlsym(handle, "omp_set_max_active_levels"));
  return lib;
}

// Loaded by the first caller; a failure stays, as the library will not
// appear while the program runs.
const Result<EngineLibrary>& engine_library() {
  static const Result<EngineLibrary> lib = load_engine_library();
  return lib;
}

// Loading writes the engine library's global parameters (the debug file
// among them), so engines are made and ended one at a time; recognising
// runs in parallel.
std::mutex& creation_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

TextEngine::TextEngine(tesseract::TessBaseAPI* api) : api_(api) {}

TextEngine::~TextEngine() {
  std::lock_guard<std::mutex> lock(creation_mutex());
  // An engine exists only once the library loaded.
  engine_library()->destroy(api_);
}

Result<std::unique_ptr<TextEngine>> TextEngine::create(const std::filesystem::path& data_dir,
                                                       const std::string& languages) {
  std::lock_guard<std::mutex> lock(creation_mutex());
  const Result<EngineLibrary>& lib = engine_library();
  if (!lib) return Error{lib.error()};
  TessBaseAPI* api = lib->create();
  // The engine's own progress and warnings would go to standard error on
  // every image. A global: set once, as recognitions elsewhere read it.
  static const bool quiet = lib->set_variable(api, "debug_file", "/dev/null");
  (void)quiet;
  if (lib->init(api, data_dir.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    lib->destroy(api);
    return recognition_error("the text recognition engine did not load its languages \"" + languages + "\"",
                             kNoEngineCode);
  }
  lib->set_page_seg_mode(api, tesseract::PSM_AUTO);
  return std::unique_ptr<TextEngine>(new TextEngine(api));
}

Result<std::vector<std::string>> TextEngine::recognize_lines(RgbaImage image) {
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
      image.rgba.size() < std::size_t{image.width} * image.height * 4) {
    return recognition_error("the image has no usable pixels", kImageNotAcceptedCode);
  }
  const EngineLibrary& lib = *engine_library();
  // The engine's parallel loops would spin a team of threads on every core;
  // recognitions already run one per thread, and under load the team is
  // many times slower than this thread alone.
  if (lib.set_max_active_levels) lib.set_max_active_levels(0);
  // The engine keeps a copy of the picture it is given, and given raw pixels
  // it first builds a picture of its own from them: with ours, a large image
  // was held three times. Handed over in the engine's picture type, with our
  // pixels freed once they are in it, it is held twice at most.
  Pix* pix = lib.pix_create(static_cast<int>(image.width), static_cast<int>(image.height), 32);
  if (!pix) return recognition_error("the image is too large to recognise", kImageNotAcceptedCode);
  {
    const RgbaImage pixels = std::move(image);
    // One 32-bit word a pixel, red in the high byte, as the engine would
    // have built it from the bytes.
    std::uint32_t* row = lib.pix_data(pix);
    const std::size_t words_per_line = static_cast<std::size_t>(lib.pix_words_per_line(pix));
    const std::uint8_t* in = pixels.rgba.data();
    for (std::uint32_t y = 0; y < pixels.height; ++y, row += words_per_line) {
      for (std::uint32_t x = 0; x < pixels.width; ++x, in += 4) {
        row[x] = std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
      }
    }
  }
  lib.set_image(api_, pix);
  lib.pix_destroy(&pix);
  // The engine keeps the picture, its grey and black-and-white copies and
  // its results until told otherwise: an idle engine in the pool would hold
  // them until its next image.
  struct ClearWhenDone {
    const EngineLibrary& lib;
    TessBaseAPI* api;
    ~ClearWhenDone() { lib.clear(api); }
  } const clear_when_done{lib, api_};
  if (lib.recognize(api_, nullptr) != 0) {
    return recognition_error("the text recognition engine failed on the image", kRecognitionFailedCode);
  }
  std::vector<std::string> lines;
  if (TessResultIterator* it = lib.get_iterator(api_)) {
    do {
      char* text = lib.iterator_text(it, tesseract::RIL_TEXTLINE);
      if (!text) continue;
      std::string line = sanitize_utf8(text);
      lib.delete_text(text);
      // The engine ends each line with a line break (two at a block's end).
      while (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(std::move(line));
    } while (lib.iterator_next(it, tesseract::RIL_TEXTLINE));
    lib.iterator_delete(it);
  }
  return lines;
}

bool TextEngine::holds_image() const { return engine_library()->input_image(api_) != nullptr; }

}  // namespace tessary
