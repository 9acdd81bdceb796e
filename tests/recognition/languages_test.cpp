/*
 * Checks how the user's locale picks the text recognition languages: how LC_ALL and LANG become an
 * engine language code, and which installed data files are then chosen. The table test runs each
 * case through user_locale and then engine_language_code. The fixture gives each test an empty
 * data directory of its own, and the test fills it step by step with .traineddata files.
 */
#include "recognition/languages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tessary {
namespace {

namespace fs = std::filesystem;

// A nullptr stands for an unset variable, and an empty code means no engine language is expected.
struct LocaleCase {
  const char* lc_all;
  const char* lang;
  std::optional<std::string> code;
};

TEST(RecognitionLanguages, LocaleToEngineCode) {
  const LocaleCase cases[] = {
      {nullptr, "de_DE.UTF-8", "deu"},
      {"", "fr_CA.UTF-8", "fra"},
      {"pt_BR.UTF-8", "en_US.UTF-8", "por"},  // LC_ALL wins over LANG
      {nullptr, "en_GB.ISO-8859-1@euro", "eng"},
      {nullptr, "zh_CN.UTF-8", "chi_sim"},
      {nullptr, "zh_TW.UTF-8", "chi_tra"},
      {nullptr, "zh_HK", "chi_tra"},
      {nullptr, "sr_RS@latin", "srp_latn"},
      {nullptr, "sr_RS", "srp"},
      {nullptr, "nb_NO.UTF-8", "nor"},
      {nullptr, "JA_jp", "jpn"},
      {nullptr, "fil_PH.UTF-8", "fil"},
      {nullptr, "C.UTF-8", std::nullopt},
      {nullptr, "POSIX", std::nullopt},
      {nullptr, "xx_YY", std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "(unset)") + " / " + (c.lang ? c.lang : "(unset)"));
    const auto locale = user_locale(c.lc_all, c.lang);
    // When no locale comes out of the variables, no code is expected either.
    const auto code = locale ? engine_language_code(*locale) : std::nullopt;
    EXPECT_EQ(code, c.code);
  }
}

class InstalledLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the directories of parallel runs and of different
    // tests apart.
    dir_ = fs::path(::testing::TempDir()) / ("tessdata-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removed first in case an earlier run with the same pid left files behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Only the file's name and the fact that it exists matter here, since the content is a
  // placeholder.
  void install(const std::string& code) { std::ofstream(dir_ / (code + ".traineddata")) << "data"; }

  fs::path dir_;
};

TEST_F(InstalledLanguages, LocaleDataWhenInstalledElseEnglishElseNone) {
  const auto german = parse_locale("de_AT.UTF-8");
  const auto klingon = parse_locale("tlh");
  // Nothing is installed yet, so there is no profile at all, not even English.
  EXPECT_EQ(profile_languages(dir_, german), std::nullopt);
  install("eng");
  EXPECT_EQ(profile_languages(dir_, german), "eng");
  // A locale without engine data, and no locale at all, both fall back to English once it is
  // installed.
  EXPECT_EQ(profile_languages(dir_, klingon), "eng");
  EXPECT_EQ(profile_languages(dir_, std::nullopt), "eng");
  install("deu");
  EXPECT_EQ(profile_languages(dir_, german), "deu");
  // A folder of that name is no language data.
  fs::create_directories(dir_ / "fra.traineddata");
  // fra.traineddata is a directory, so French counts as missing and English is used.
  EXPECT_EQ(profile_languages(dir_, parse_locale("fr_FR")), "eng");
}

}  // namespace
}  // namespace tessary
