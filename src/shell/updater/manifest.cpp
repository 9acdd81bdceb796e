/*
 * Parses the release manifest and decides whether it offers an update for this build. The
 * top-level version is compared with the running one, and only when it is strictly newer is the
 * target's platform entry looked up and checked. Missing or empty required text is an error that
 * names the key, and for entry fields also the target; optional text that is absent or not a
 * string is simply left out.
 */
#include "shell/updater/manifest.h"

#include <nlohmann/json.hpp>

#include "shell/updater/semver.h"

namespace tessary::updater {
namespace {

using nlohmann::json;

// Rejects an absent key, a value that is not a string and an empty string alike.
Result<std::string> required_text(const json& object, const char* key, std::string_view where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return error("the release manifest has no \"" + std::string(key) + "\" text" + std::string(where));
  return it->get<std::string>();
}

// A missing key and a value of any other JSON type both give nothing, never an error.
std::optional<std::string> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<std::optional<Update>> read_manifest(std::string_view text, std::string_view running_version,
                                            std::string_view target) {
  // With exceptions off, invalid JSON gives a discarded value instead of throwing.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return error("the release manifest is not a JSON object");

  auto version_text = required_text(doc, "version", "");
  if (!version_text) return Error{version_text.error()};
  auto offered = parse_semver(*version_text);
  if (!offered) return error("the release manifest's version: " + offered.error());
  auto running = parse_semver(running_version);
  if (!running) return error("the running version: " + running.error());
  // An equal or older version ends here with no update, before `platforms` is read, so a 1.2.0
  // manifest read by 1.2.0 succeeds even without a platform entry.
  if (!is_newer(*offered, *running)) return std::optional<Update>{};

  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return error("the release manifest has no \"platforms\" object");
  const auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object())
    return error("the release manifest has no entry for " + std::string(target));

  const std::string where = " for " + std::string(target);
  auto url = required_text(*entry, "url", where);
  if (!url) return Error{url.error()};
  if (!url->starts_with("https://")) return error("the download address for " + std::string(target) + " is not https");
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return Error{signature.error()};
  auto installer = required_text(*entry, "installer", where);
  if (!installer) return Error{installer.error()};

  Update update;
  update.version = std::move(*version_text);
  update.current_version = std::string(running_version);
  update.target = std::string(target);
  update.download_url = std::move(*url);
  update.signature = std::move(*signature);
  update.installer = std::move(*installer);
  update.notes = optional_text(doc, "notes");
  update.pub_date = optional_text(doc, "pub_date");
  return std::optional<Update>(std::move(update));
}

}  // namespace tessary::updater
