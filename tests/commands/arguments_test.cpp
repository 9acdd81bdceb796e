// Calls with arguments that do not fit: each gets the exact argument error
// and changes nothing.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tessary {
namespace {

using testing_support::Answer;
using testing_support::CommandTest;
namespace fs = std::filesystem;
using testing_support::rejected;

// One table row: the command name, the raw JSON argument text as the shell sends it, and the exact
// rejection text expected.
struct BadCall {
  std::string command;
  std::string args;
  std::string error;
};

// Builds the shared message shape; arg_error("id", "delete_clip", "x") gives "invalid args `id`
// for command `delete_clip`: x".
std::string arg_error(const std::string& key, const std::string& command, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

// The cause repeats the command and key, so missing("id", "delete_clip") ends in "command
// delete_clip missing required key id".
std::string missing(const std::string& key, const std::string& command) {
  return arg_error(key, command, "command " + command + " missing required key " + key);
}

class ArgumentsTest : public CommandTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(ArgumentsTest, IsRejectedAndChangesNothing) {
  manage_state();
  // Two clips and a true pinned flag give visible state that any call slipping through would
  // alter.
  add_text("one");
  add_text("two");
  const auto before = ids();
  state_->pinned.store(true);

  const BadCall& c = GetParam();
  // The args string goes in unparsed, so the type checks under test are the dispatcher's own.
  auto reply = invoke(c.command, c.args);
  EXPECT_EQ(reply->wait(), rejected(c.error));
  // Exactly one answer: a rejected call must not also resolve or reject a second time.
  EXPECT_EQ(reply->answers().size(), 1u);

  EXPECT_EQ(ids(), before);
  EXPECT_TRUE(state_->pinned.load());
  // No event, no window, no clipboard format and no settings file: the rejection happens before
  // any command body runs.
  EXPECT_TRUE(host_->events().events().empty());
  EXPECT_TRUE(host_->created_windows().empty());
  EXPECT_TRUE(backend_.clipboard.formats().empty());
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
}

// Shared suffix for every u64 id error in the table.
const std::string kU64 = ", expected u64";

// Notable rows: 1e0 is reported as floating point `1.0`; 2^64 does not fit a u64 and is reported
// as a float; "ID" counts as missing because keys are case-sensitive; a repeated historyLimit is
// rejected, not resolved last-wins; and settings given as a JSON string is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsTest,
    ::testing::Values(
        BadCall{"delete_clip", "{}", missing("id", "delete_clip")},
        BadCall{"delete_clip", R"({"id":"1"})", arg_error("id", "delete_clip", "invalid type: string \"1\"" + kU64)},
        BadCall{"delete_clip", R"({"id":-1})", arg_error("id", "delete_clip", "invalid value: integer `-1`" + kU64)},
        BadCall{"delete_clip", R"({"id":1.5})",
                arg_error("id", "delete_clip", "invalid type: floating point `1.5`" + kU64)},
        BadCall{"delete_clip", R"({"id":1e0})",
                arg_error("id", "delete_clip", "invalid type: floating point `1.0`" + kU64)},
        BadCall{"delete_clip", R"({"id":null})", arg_error("id", "delete_clip", "invalid type: null" + kU64)},
        BadCall{"delete_clip", R"({"id":18446744073709551616})",
                arg_error("id", "delete_clip", "invalid type: floating point `18446744073709551616.0`" + kU64)},
        BadCall{"delete_clip", R"({"ID":1})", missing("id", "delete_clip")},
        BadCall{"get_clip_text", R"({"id":"12"})",
                arg_error("id", "get_clip_text", "invalid type: string \"12\"" + kU64)},
        BadCall{"get_clip_text", R"({"id":true})",
                arg_error("id", "get_clip_text", "invalid type: boolean `true`" + kU64)},
        BadCall{"copy_image_text", R"({"id":[1]})", arg_error("id", "copy_image_text", "invalid type: sequence" + kU64)},
        BadCall{"set_pinned", R"({"pinned":1})",
                arg_error("pinned", "set_pinned", "invalid type: integer `1`, expected a boolean")},
        BadCall{"set_pinned", R"({"pinned":"false"})",
                arg_error("pinned", "set_pinned", "invalid type: string \"false\", expected a boolean")},
        BadCall{"set_pinned", R"({"pinned":null})",
                arg_error("pinned", "set_pinned", "invalid type: null, expected a boolean")},
        BadCall{"set_pinned", "{}", missing("pinned", "set_pinned")},
        BadCall{"accessibility_status", "{}", missing("prompt", "accessibility_status")},
        BadCall{"paste_clip", R"({"id":"0"})", arg_error("id", "paste_clip", "invalid type: string \"0\"" + kU64)},
        BadCall{"paste_clip", R"({"action":"copy"})", missing("id", "paste_clip")},
        BadCall{"paste_clip", R"({"id":0,"action":2})",
                arg_error("action", "paste_clip", "invalid type: integer `2`, expected a string")},
        BadCall{"open_settings", R"({"tab":5})",
                arg_error("tab", "open_settings", "invalid type: integer `5`, expected a string")},
        BadCall{"update_settings", "{}", missing("settings", "update_settings")},
        BadCall{"update_settings", R"({"settings":{"autoPaste":"yes"}})",
                arg_error("settings", "update_settings", "invalid type: string \"yes\", expected a boolean")},
        BadCall{"update_settings", R"({"settings":{"historyLimit":30,"historyLimit":40}})",
                arg_error("settings", "update_settings", "duplicate field `historyLimit`")},
        BadCall{"update_settings", R"({"settings":"{}"})",
                arg_error("settings", "update_settings", "invalid type: string \"{}\", expected struct Settings")}));

// Names are compared exactly: case changes, a leading or trailing space, a shortened name, the
// empty name and a plugin-style name are all left unhandled.
TEST_F(CommandTest, NamesMatchExactly) {
  manage_state();
  for (const std::string name : {"Get_history", "GET_HISTORY", "get_history ", " get_history", "get_histor",
                                 "paste_clip ", "Paste_clip", "", "plugin:window|close"}) {
    // Starts true, so the false checked below can only have come from the dispatcher.
    bool handled = true;
    auto reply = invoke(name, "{}", &handled);
    EXPECT_FALSE(handled) << name;
    // An unhandled name gets no answer on the reply channel at all.
    EXPECT_TRUE(reply->answers().empty()) << name;
  }
  // The name is used verbatim, so a trailing space produces two spaces before "not found".
  EXPECT_EQ(command_not_found_text("get_history "), "Command get_history  not found");
}

}  // namespace
}  // namespace tessary
