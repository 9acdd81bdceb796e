#pragma once
// The one way the store and the watchers reach the page: named events with a
// JSON payload. The shell implements it; tests record what was emitted.

#include <string>
#include <string_view>

namespace tessary {

class Emitter {
 public:
  virtual ~Emitter() = default;
  // `payload_json` is a JSON value (not a string holding JSON). Never fails
  // towards the caller: a lost event leaves the page with its old state.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace tessary
