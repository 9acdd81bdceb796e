#include "recognition/languages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/text.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Two-letter locale languages to the engine's three-letter data names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 63> kCodes{{
    {"af", "afr"}, {"ar", "ara"}, {"az", "aze"}, {"be", "bel"}, {"bg", "bul"}, {"bn", "ben"},
    {"bs", "bos"}, {"ca", "cat"}, {"cs", "ces"}, {"cy", "cym"}, {"da", "dan"}, {"de", "deu"},
    {"el", "ell"}, {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"}, {"eu", "eus"},
    {"fa", "fas"}, {"fi", "fin"}, {"fr", "fra"}, {"ga", "gle"}, {"gl", "glg"}, {"gu", "guj"},
    {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"hy", "hye"}, {"id", "ind"},
    {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"ka", "kat"}, {"kk", "kaz"}, {"km", "khm"},
    {"kn", "kan"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"mk", "mkd"}, {"ml", "mal"},
    {"mr", "mar"}, {"ms", "msa"}, {"mt", "mlt"}, {"nb", "nor"}, {"nl", "nld"}, {"nn", "nor"},
    {"no", "nor"}, {"pa", "pan"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"},
    {"sk", "slk"}, {"sl", "slv"}, {"sq", "sqi"}, {"sv", "swe"}, {"ta", "tam"}, {"th", "tha"},
    {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"},
}};

bool installed(const fs::path& data_dir, std::string_view code) {
  std::error_code ec;
  return fs::is_regular_file(data_dir / (std::string(code) + ".traineddata"), ec);
}

}  // namespace

fs::path default_language_data_dir() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && *prefix != '\0') {
    return fs::path(prefix);
  }
  return fs::path("/usr/share/tesseract-ocr/5/tessdata");
}

std::optional<LocaleLanguage> parse_locale(std::string_view name) {
  LocaleLanguage out;
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    out.modifier = std::string(name.substr(at + 1));
    name = name.substr(0, at);
  }
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (const auto bar = name.find('_'); bar != std::string_view::npos) {
    out.territory = std::string(name.substr(bar + 1));
    name = name.substr(0, bar);
  }
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  out.language = ascii_lowercase(name);
  return out;
}

std::optional<LocaleLanguage> user_locale(const char* lc_all, const char* lang) {
  if (lc_all != nullptr && *lc_all != '\0') return parse_locale(lc_all);
  if (lang != nullptr && *lang != '\0') return parse_locale(lang);
  return std::nullopt;
}

std::optional<std::string> engine_language_code(const LocaleLanguage& locale) {
  const std::string_view lang = locale.language;
  // Chinese and Serbian data come per script.
  if (lang == "zh") {
    const bool traditional = locale.territory == "TW" || locale.territory == "HK" || locale.territory == "MO";
    return std::string(traditional ? "chi_tra" : "chi_sim");
  }
  if (lang == "sr") return std::string(locale.modifier == "latin" ? "srp_latn" : "srp");
  const auto it = std::find_if(kCodes.begin(), kCodes.end(), [&](const auto& p) { return p.first == lang; });
  if (it != kCodes.end()) return std::string(it->second);
  // Locales that already name a three-letter language ("fil", "ast").
  if (lang.size() == 3) return std::string(lang);
  return std::nullopt;
}

std::optional<std::string> profile_languages(const fs::path& data_dir, const std::optional<LocaleLanguage>& locale) {
  if (locale) {
    if (auto code = engine_language_code(*locale); code && installed(data_dir, *code)) return code;
  }
  if (installed(data_dir, "eng")) return std::string("eng");
  return std::nullopt;
}

}  // namespace tessary
