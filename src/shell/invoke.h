#pragma once
// One call of a program command from a page. Copies share the call; it is
// answered once, from any thread (the reply is carried to the UI thread).
// A call dropped without an answer resolves to null.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tessary::shell {

struct InvokeState;

class Invoke {
 public:
  explicit Invoke(std::shared_ptr<InvokeState> state) : state_(std::move(state)) {}

  const std::string& command() const;
  const nlohmann::json& args() const;
  const std::string& window_label() const;

  void resolve(const nlohmann::json& value) const;
  // A reply already serialised as JSON text (saves a copy for large replies).
  void resolve_json_text(std::string json) const;
  // Rejects the page's promise with an Error whose message is exactly `message`.
  void reject(std::string message) const;

 private:
  std::shared_ptr<InvokeState> state_;
};

}  // namespace tessary::shell
