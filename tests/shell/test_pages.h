/*
 * Builds page files for tests: add compresses the chosen text with Brotli at quality 5 and keeps
 * the key and the compressed bytes in deques, whose push_back leaves existing elements in place,
 * so PageFile entries pointing into them stay valid as pages are added.
 */
#pragma once
// Page files made by a test: real Brotli streams over texts the test chooses.

#include <brotli/encode.h>

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "shell/page_files.h"

namespace tessary::shell::test_support {

class TestPages {
 public:
  void add(std::string_view key, std::string plain) {
    // The buffer has the encoder's worst-case size plus slack; size goes in as capacity and comes
    // back as the compressed length.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
    out.resize(size);
    keys_.emplace_back(key);
    stored_.push_back(std::move(out));
    files_.push_back({keys_.back(), stored_.back().data(), stored_.back().size(), plain.size()});
  }
  std::span<const PageFile> files() const { return files_; }
  PageFile& at(std::size_t i) { return files_[i]; }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> stored_;
  std::vector<PageFile> files_;
};

}  // namespace tessary::shell::test_support
