/*
 * Checks how settings are read, parsed, written and set aside. The SettingsFile fixture gives each
 * test an empty folder of its own, made in SetUp and removed in TearDown. write() puts raw bytes
 * there and slurp() reads raw bytes back. read_settings gives the full defaults for any file it
 * cannot use, while parse_settings returns the error text instead. write_settings_file saves
 * through a temporary file beside the target, and read_settings_file with keep_invalid_settings
 * reports a file that is present but unusable and copies or moves it aside.
 */
#include "state/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "read_watch.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs of this binary, and the tests within
    // one run, out of each other's folders.
    dir_ = fs::path(::testing::TempDir()) /
           ("settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // Binary mode keeps the bytes exactly, so line endings and invalid UTF-8 reach the file
    // unchanged. The temporary stream is flushed and closed at the end of this statement, before
    // the path is returned. The parent folder must already exist.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Reads the whole file through its buffer; a file that cannot be opened gives an empty string.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

// Defaults with only history_limit changed: the expected result whenever a file sets just that key
// and is accepted.
Settings with_limit(std::uint64_t limit) {
  Settings s;
  s.history_limit = limit;
  return s;
}

TEST_F(SettingsFile, ReadingRules) {
  const Settings defaults;
  Settings one_shortcut;
  one_shortcut.shortcut = "Ctrl+X";
  // Aggregate order follows the key order of the serialized form below: shortcut, launchAtLogin,
  // autoPaste, captureImages, showPreview, historyLimit, copyScreenshots, linkPreviews,
  // recognizeText, maskSensitive, showInScreenSharing. So 7 is the history limit.
  Settings all_given{"Alt+Q", true, false, false, false, 7, true, true, false, false, true};
  Settings decoded;
  decoded.shortcut = "A\"\\B\xc3\xa9\xf0\x9f\x98\x80";
  Settings launch;
  launch.launch_at_login = true;
  launch.history_limit = 50;
  // The array form sets fields by position in the same order, so these eleven elements set every
  // field, matching all_given.
  const std::string eleven = R"(["Alt+Q",true,false,false,false,7,true,true,false,false,true])";

  // Each case pairs file bytes with what read_settings must return. A refusal is all or nothing:
  // {"historyLimit":50,"autoPaste":0} gives the defaults, not a limit of 50. Only JSON whitespace
  // may surround the value, so a byte order mark, a vertical tab or a no-break space refuses the
  // file. An array longer than eleven elements, or with a wrong type at some position, is refused.
  // Unknown keys may repeat and hold any well-formed value. A known key must match exactly,
  // including case and spacing, and may appear only once.
  struct Case {
    std::string file;
    Settings expected;
  } cases[] = {
      // Not a usable value at all.
      {"", defaults},
      {"  \n", defaults},
      {"null", defaults},
      {"\"text\"", defaults},
      {"50", defaults},
      {R"(["Ctrl+X")", defaults},
      {"\xEF\xBB\xBF{\"historyLimit\":50}", defaults},
      {R"({"historyLimit":50} {"historyLimit":60})", defaults},
      {R"({"historyLimit":50}x)", defaults},
      {"{\"historyLimit\":50}\v", defaults},
      {"{\"historyLimit\":50}\xc2\xa0", defaults},
      {R"({"historyLimit":50,})", defaults},
      {"{'historyLimit':50}", defaults},
      // The two forms.
      {"{}", defaults},
      {"[]", defaults},
      {R"(["Ctrl+X"])", one_shortcut},
      {eleven, all_given},
      {R"(["Alt+Q",true,false,false,false,7,true,true,false,false,true,true])", defaults},
      {R"(["Ctrl+X",1])", defaults},
      {" \t\r\n" + eleven + "\r\n\t ", all_given},
      // Keys: unknown ones skipped but well-formed, known ones exact and once.
      {R"({"historyLimit":50,"theme":{"a":[1,2.5e3,null,"x"]}})", with_limit(50)},
      {R"({"historyLimit":50,"x":1,"x":2})", with_limit(50)},
      {R"({"historyLimit":50,"theme":{"a":[1,}})", defaults},
      {R"({"historyLimit":50,"theme":01})", defaults},
      {R"({"historyLimit":50,"autoPaste":"false"})", defaults},
      {R"({"historyLimit":50,"autoPaste":0})", defaults},
      {R"({"historyLimit":50,"autoPaste":null})", defaults},
      {R"({"historyLimit":50,"shortcut":null})", defaults},
      {R"({"historyLimit":50,"autoPaste":true,"autoPaste":true})", defaults},
      {R"({"AutoPaste":false,"historyLimit ":3})", defaults},
      {R"({"launchAtLogin":true,"historyLimit":50})", launch},
      // historyLimit: a plain non-negative integer that fits 64 bits, unclamped.
      {R"({"historyLimit":0})", with_limit(0)},
      {R"({"historyLimit":99999})", with_limit(99999)},
      {R"({"historyLimit":18446744073709551615})", with_limit(18446744073709551615ull)},
      {R"({"historyLimit":18446744073709551616})", defaults},
      {R"({"historyLimit":-5})", defaults},
      {R"({"historyLimit":-0})", defaults},
      {R"({"historyLimit":50.0})", defaults},
      {R"({"historyLimit":1e3})", defaults},
      {R"({"historyLimit":050})", defaults},
      {R"({"historyLimit":null})", defaults},
      {R"({"historyLimit":"50"})", defaults},
      // Strings: escapes decoded in keys and values; broken text refused.
      {R"({"short\u0063ut":"A\"\\B\u00e9\ud83d\ude00"})", decoded},
      {R"({"shortcut":"\ud800","historyLimit":50})", defaults},
      {"{\"shortcut\":\"a\tb\",\"historyLimit\":50}", defaults},
      {"{\"shortcut\":\"\xff\",\"historyLimit\":50}", defaults},
      // Deep nesting in a skipped value is refused, not followed.
      {"{\"historyLimit\":50,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       defaults},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path p = write("settings" + std::to_string(n++) + ".json", c.file);
    // Only the first 80 bytes are shown on failure, since the nesting case is about 200000 bytes
    // long.
    EXPECT_EQ(read_settings(p), c.expected) << c.file.substr(0, 80);
  }
  // A missing file and a folder in the file's place both read as the defaults.
  EXPECT_EQ(read_settings(dir_ / "missing.json"), defaults);
  EXPECT_EQ(read_settings(dir_), defaults);
}

// A negative integer is an invalid value for u64 rather than an invalid type. 1e3 is reported as
// floating point 1000.0, so the number's original text is not kept. A value that is not an object
// is named against struct Settings, with a string shown escaped. A twelfth array element is
// reported as invalid length 12.
TEST(ParseSettings, ErrorTextsNameWhatDidNotFit) {
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"autoPaste":"x"})", R"(invalid type: string "x", expected a boolean)"},
      {R"({"autoPaste":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"autoPaste":[true]})", "invalid type: sequence, expected a boolean"},
      {R"({"autoPaste":{}})", "invalid type: map, expected a boolean"},
      {R"({"shortcut":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"shortcut":null})", "invalid type: null, expected a string"},
      {R"({"historyLimit":-5})", "invalid value: integer `-5`, expected u64"},
      {R"({"historyLimit":50.0})", "invalid type: floating point `50.0`, expected u64"},
      {R"({"historyLimit":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"historyLimit":2.5})", "invalid type: floating point `2.5`, expected u64"},
      {R"({"historyLimit":null})", "invalid type: null, expected u64"},
      {R"({"autoPaste":true,"autoPaste":false})", "duplicate field `autoPaste`"},
      {"\"x\\ny\"", R"(invalid type: string "x\ny", expected struct Settings)"},
      {"5", "invalid type: integer `5`, expected struct Settings"},
      {"null", "invalid type: null, expected struct Settings"},
      {"false", "invalid type: boolean `false`, expected struct Settings"},
      {R"(["",true,true,true,true,1,true,true,true,true,true,true])",
       "invalid length 12, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_settings(c.json);
    // ASSERT ends the test before error() could be read from a successful result.
    ASSERT_FALSE(parsed.ok()) << c.json;
    EXPECT_EQ(parsed.error(), c.error) << c.json;
  }
}

// The compact form has no whitespace and writes every key in the fixed order that the array form
// uses by position.
TEST(SettingsJson, CompactForm) {
  EXPECT_EQ(serialize_settings(Settings{}),
            R"({"shortcut":"CommandOrControl+Shift+V","launchAtLogin":false,"autoPaste":true,)"
            R"("captureImages":true,"showPreview":true,"historyLimit":1000,)"
            R"("copyScreenshots":false,"linkPreviews":false,"recognizeText":true,)"
            R"("maskSensitive":true,"showInScreenSharing":false})");
  Settings s{"Alt+Q", true, false, false, false, 7, true, true, false, false, true};
  // Serializing and parsing back must give the same value, including a non-default history limit
  // of 7.
  auto back = parse_settings(serialize_settings(s));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, s);
}

// The file form indents by two spaces, puts a space after each colon and ends at the closing brace
// with no newline.
TEST_F(SettingsFile, DefaultsFileBytes) {
  const fs::path p = dir_ / "settings.json";
  ASSERT_TRUE(write_settings_file(Settings{}, p).ok());
  EXPECT_EQ(slurp(p),
            "{\n"
            "  \"shortcut\": \"CommandOrControl+Shift+V\",\n"
            "  \"launchAtLogin\": false,\n"
            "  \"autoPaste\": true,\n"
            "  \"captureImages\": true,\n"
            "  \"showPreview\": true,\n"
            "  \"historyLimit\": 1000,\n"
            "  \"copyScreenshots\": false,\n"
            "  \"linkPreviews\": false,\n"
            "  \"recognizeText\": true,\n"
            "  \"maskSensitive\": true,\n"
            "  \"showInScreenSharing\": false\n"
            "}");
  // After a successful save the temporary file named by json_tmp_path has taken the target's
  // place, so none remains.
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
}

TEST_F(SettingsFile, ShortcutWithQuoteAndBackslashRoundTrips) {
  Settings s;
  s.shortcut = "Ctrl+\"\\\x01\xc3\xa9";
  s.history_limit = 20;
  const fs::path p = dir_ / "settings.json";
  ASSERT_TRUE(write_settings_file(s, p).ok());
  EXPECT_NE(slurp(p).find(R"("shortcut": "Ctrl+\"\\\u0001)"), std::string::npos);
  EXPECT_EQ(read_settings(p), s);
}

// The save creates missing parent folders on every call, not only on the first.
TEST_F(SettingsFile, WritingRecreatesADeletedFolderAndReplacesTheFile) {
  const fs::path p = dir_ / "config" / "nested" / "settings.json";
  ASSERT_TRUE(write_settings_file(with_limit(30), p).ok());
  fs::remove_all(dir_ / "config");
  ASSERT_TRUE(write_settings_file(with_limit(40), p).ok());
  EXPECT_EQ(read_settings(p), with_limit(40));
  // A stale temporary file from a failed write is overwritten, not appended to.
  write("config/nested/settings.json.tmp", std::string(5000, 'x'));
  // The 5000-byte stale file is longer than the new content. A temporary file that kept its old
  // bytes would end in stray 'x' characters, and the read would fall back to the defaults.
  ASSERT_TRUE(write_settings_file(with_limit(50), p).ok());
  EXPECT_EQ(read_settings(p), with_limit(50));
  EXPECT_FALSE(fs::exists(dir_ / "config" / "nested" / "settings.json.tmp"));
}

TEST_F(SettingsFile, AFailedWriteReportsTheSystemTextAndLeavesTheFile) {
  // The folder cannot be created: a plain file stands where it should be.
  write("blocker", "x");
  auto s = write_settings_file(Settings{}, dir_ / "blocker" / "settings.json");
  ASSERT_FALSE(s.ok());
  // The error carries the operating system's own text for the failed folder creation.
  EXPECT_NE(s.error().find("Not a directory"), std::string::npos) << s.error();

  // The rename cannot replace a folder: the old content stays, the temp file remains.
  const fs::path p = dir_ / "settings.json";
  fs::create_directories(p / "inside");
  s = write_settings_file(Settings{}, p);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(fs::is_directory(p / "inside"));
  // A failed rename leaves the temporary file in place.
  EXPECT_TRUE(fs::exists(dir_ / "settings.json.tmp"));
}

// The temporary path always ends in .json.tmp: a .json extension is replaced, a missing one is
// added, and only the last extension counts.
TEST(JsonTmpPath, ReplacesTheExtension) {
  EXPECT_EQ(json_tmp_path("/a/settings.json"), fs::path("/a/settings.json.tmp"));
  EXPECT_EQ(json_tmp_path("/a/settings"), fs::path("/a/settings.json.tmp"));
  EXPECT_EQ(json_tmp_path("/a/my.settings.json"), fs::path("/a/my.settings.json.tmp"));
}

// Start-up tells the user about a file that is there but cannot be used;
// a missing file is the normal first start.
TEST_F(SettingsFile, AProblemIsGivenOnlyForAFileThatIsThere) {
  // SettingsRead carries the settings to use and an optional problem text; a missing file has no
  // problem.
  const SettingsRead missing = read_settings_file(dir_ / "missing.json");
  EXPECT_EQ(missing.settings, Settings{});
  EXPECT_FALSE(missing.problem);

  // One field of the wrong type refuses the whole file, so the valid historyLimit is not kept
  // either.
  const std::string bad = R"({"historyLimit": 50, "showPreview": "no"})";
  const fs::path p = write("settings.json", bad);
  const SettingsRead wrong = read_settings_file(p);
  EXPECT_EQ(wrong.settings, Settings{});
  ASSERT_TRUE(wrong.problem);
  EXPECT_NE(wrong.problem->find("invalid type"), std::string::npos) << *wrong.problem;
  EXPECT_TRUE(read_settings_file(dir_).problem);  // a folder in its place

  // An older .invalid file longer than the new content. After keeping, it must hold exactly the
  // bad file's bytes, so it is replaced and not partly overwritten.
  write("settings.json.invalid", "an older one, longer than the new");
  auto kept = keep_invalid_settings(p);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->path, dir_ / "settings.json.invalid");
  // A small file is copied, not moved: the original stays at p with the same bytes.
  EXPECT_FALSE(kept->moved);
  EXPECT_EQ(slurp(kept->path), bad);
  EXPECT_EQ(slurp(p), bad);
}

// What is not a file to read whole: nothing waits on it, and nothing of it
// is copied.
TEST_F(SettingsFile, APipeOrADeviceInItsPlaceIsNoFileAndNothingWaits) {
  const fs::path p = dir_ / "settings.json";
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);  // a blocking open would wait for a writer here
  // Reading must return at once with a problem rather than wait on the pipe, and setting it aside
  // is refused.
  const SettingsRead pipe = read_settings_file(p);
  EXPECT_EQ(pipe.settings, Settings{});
  EXPECT_TRUE(pipe.problem);
  EXPECT_FALSE(keep_invalid_settings(p).ok());
  fs::remove(p);
  fs::create_symlink("/dev/zero", p);  // would never end
  // A link to an endless device is refused too, and no .invalid copy is started.
  const SettingsRead zero = read_settings_file(p);
  EXPECT_EQ(zero.settings, Settings{});
  EXPECT_TRUE(zero.problem);
  EXPECT_FALSE(keep_invalid_settings(p).ok());
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.invalid"));
}

// A settings file is a few hundred bytes. One past the limit is neither read
// nor copied: it is moved aside as it is, however large.
TEST_F(SettingsFile, AFilePastTheLimitIsMovedAsideUnread) {
  const fs::path p = dir_ / "settings.json";
  // Exactly at the limit, and valid: read and used.
  {
    // Spaces are JSON whitespace, so padding to exactly kMaxSettingsFileBytes keeps the file
    // valid.
    std::string at_limit = "{\"historyLimit\": 50}";
    at_limit.resize(kMaxSettingsFileBytes, ' ');
    write("settings.json", at_limit);
    const SettingsRead read = read_settings_file(p);
    EXPECT_FALSE(read.problem) << *read.problem;
    EXPECT_EQ(read.settings, with_limit(50));
  }
  // One byte past the limit and a 1 GiB file must be handled alike.
  for (const std::uint64_t size : {kMaxSettingsFileBytes + 1, std::uint64_t(1) << 30}) {
    SCOPED_TRACE(size);
    {
      std::ofstream(p, std::ios::binary | std::ios::trunc) << "{\"historyLimit\": 50}";
    }
    fs::resize_file(p, size);  // sparse past its first bytes
    // Mode 0644 before the move lets the test see that the kept file ends with owner-only
    // permissions.
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
    write("settings.json.invalid", "an older one");
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    // ReadWatch from read_watch.h must be watching p before the read; was_read() is checked after
    // the move.
    testing_support::ReadWatch watch(p);
    ASSERT_TRUE(watch.watching());

    const SettingsRead read = read_settings_file(p);
    EXPECT_EQ(read.settings, Settings{});
    ASSERT_TRUE(read.problem);
    // The problem text is fixed and does not include the file's actual size.
    EXPECT_EQ(*read.problem, "it is larger than 1 MiB");
    auto kept = keep_invalid_settings(p);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(kept->moved);
    EXPECT_EQ(kept->path, dir_ / "settings.json.invalid");

    EXPECT_FALSE(watch.was_read()) << "the file was read";
    EXPECT_FALSE(fs::exists(p));
    struct stat after {};
    ASSERT_EQ(::stat(kept->path.c_str(), &after), 0);
    // An unchanged inode number shows a rename; a copy would have a new inode.
    EXPECT_EQ(after.st_ino, before.st_ino) << "copied, not moved";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
  }
}

TEST_F(SettingsFile, WrittenFilesAreTheUsersAloneWhateverTheUmask) {
  const fs::path p = dir_ / "settings.json";
  write("settings.json.tmp", "left by an older write");
  fs::permissions(dir_ / "settings.json.tmp", fs::perms(0644), fs::perm_options::replace);
  // With umask 022 a new file would usually get 0644. The save and the kept copy must still end at
  // 0600, and the stale 0644 temporary file must not pass its mode on.
  const mode_t old = ::umask(022);
  const Status written = write_settings_file(Settings{}, p);
  auto kept = keep_invalid_settings(p);
  ::umask(old);
  // The umask is restored before any ASSERT can leave the test, so later tests run with the old
  // mask.
  ASSERT_TRUE(written.ok()) << written.error();
  ASSERT_TRUE(kept.ok()) << kept.error();
  for (const fs::path& f : {p, kept->path}) {
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << f;
  }
}

// A link where the settings are written, or in the settings file's own
// place, is replaced by the saved file; what it led to is left as it was.
TEST_F(SettingsFile, SavingNeverWritesThroughALink) {
  // One pass plants the link at the temporary path, the other at the settings path itself.
  for (const char* planted : {"settings.json.tmp", "settings.json"}) {
    SCOPED_TRACE(planted);
    const fs::path target = write(std::string("own-") + planted, "the user's own");
    fs::permissions(target, fs::perms(0644), fs::perm_options::replace);
    // Removes the previous pass's saved file before the new link is made.
    fs::remove(dir_ / planted);
    fs::create_symlink(target, dir_ / planted);
    Settings s;
    s.history_limit = 77;
    const Status written = write_settings_file(s, dir_ / "settings.json");
    ASSERT_TRUE(written.ok()) << written.error();
    // The link's target keeps its bytes and its 0644 mode, and the settings path now holds a plain
    // file with the new limit.
    EXPECT_EQ(slurp(target), "the user's own");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
    EXPECT_FALSE(fs::is_symlink(dir_ / "settings.json"));
    EXPECT_EQ(read_settings(dir_ / "settings.json").history_limit, 77u);
  }
}

}  // namespace
}  // namespace tessary
