#pragma once
// Which recognition languages the user gets: the installed language data that
// matches the user's locale, English when none does.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Where the system's language data lives: $TESSDATA_PREFIX as the engine
// itself reads it, else the distribution's folder.
std::filesystem::path default_language_data_dir();

// The language and territory of a locale name such as "pt_BR.UTF-8@euro";
// nothing for "C", "POSIX" or an empty name.
struct LocaleLanguage {
  std::string language;   // "pt"
  std::string territory;  // "BR", possibly empty
  std::string modifier;   // "latin" of "sr_RS@latin", possibly empty
};
std::optional<LocaleLanguage> parse_locale(std::string_view name);

// The user's locale: LC_ALL when set, else LANG (values passed in).
std::optional<LocaleLanguage> user_locale(const char* lc_all, const char* lang);

// The engine's code for a locale language ("deu" for German, "chi_tra" for
// Chinese in Taiwan); nothing for a language it has no data for.
std::optional<std::string> engine_language_code(const LocaleLanguage& locale);

// The languages to load from `data_dir`: the locale's when its data file is
// there, else "eng" when that one is; nothing when neither is installed.
std::optional<std::string> profile_languages(const std::filesystem::path& data_dir,
                                             const std::optional<LocaleLanguage>& locale);

}  // namespace tessary
