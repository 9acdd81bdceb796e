#pragma once
// Cuts one fuzz input into the pieces a target needs. Pieces are taken from
// the front; a short input simply gives empty or zero pieces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  bool empty() const { return rest_.empty(); }

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }

  // A piece whose length is the next byte pair (little-endian), cut to what is left.
  std::vector<std::uint8_t> piece() {
    const std::size_t want = byte() | (std::size_t{byte()} << 8);
    const std::size_t n = want < rest_.size() ? want : rest_.size();
    std::vector<std::uint8_t> out(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(n));
    rest_ = rest_.subspan(n);
    return out;
  }

  std::string text_piece() {
    const auto p = piece();
    return std::string(p.begin(), p.end());
  }

  std::span<const std::uint8_t> rest() {
    const auto out = rest_;
    rest_ = {};
    return out;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tessary::fuzz
