#pragma once
// Response headers in the order received; names compare without case.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary {

struct HttpHeader {
  std::string name;
  std::string value;
};

class HttpHeaders {
 public:
  void add(std::string name, std::string value) {
    items_.push_back({std::move(name), std::move(value)});
  }
  void clear() { items_.clear(); }
  // Joins a folded continuation line onto the last header.
  void extend_last(std::string_view more) {
    if (items_.empty()) return;
    items_.back().value += ' ';
    items_.back().value += more;
  }

  // The value of the first header with this name, if any.
  std::optional<std::string_view> find(std::string_view name) const;
  const std::vector<HttpHeader>& items() const { return items_; }

 private:
  std::vector<HttpHeader> items_;
};

}  // namespace tessary
