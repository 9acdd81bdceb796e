/*
 * Checks parse_accelerator, which turns text such as "Control+Shift+KeyV" into a modifier mask and
 * an X keysym. One parameterized table lists accepted spellings with their expected result.
 * Another lists texts that must be refused, each quoted in its error. A last test compares parsed
 * values.
 */
#include "shell/accelerator.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace tessary::shell {
namespace {

struct Valid {
  const char* text;
  std::uint8_t modifiers;
  std::uint32_t keysym;
};

// Lets GoogleTest name a failing parameter by its accelerator text instead of dumping the struct's
// bytes.
void PrintTo(const Valid& v, std::ostream* os) { *os << v.text; }

class AcceleratorValid : public ::testing::TestWithParam<Valid> {};

TEST_P(AcceleratorValid, Parses) {
  auto r = parse_accelerator(GetParam().text);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->modifiers, GetParam().modifiers) << GetParam().text;
  EXPECT_EQ(r->keysym, GetParam().keysym) << GetParam().text;
}

// Modifier and key names match without regard to case, and modifiers may come in any order before
// the key. Command, Cmd and Super all set kSuper, while CommandOrControl and its short forms set
// kCtrl. A modifier given twice sets its bit once, so "CmdOrControl+CommandOrCtrl+B" gives kCtrl
// alone. A letter, written either as V or as KeyV, gives the lowercase keysym.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceleratorValid,
    ::testing::Values(
        // The stored default, other spellings of it, and the recorder's form.
        Valid{"CommandOrControl+Shift+V", kCtrl | kShift, XK_v},
        Valid{"commandorcontrol+shift+v", kCtrl | kShift, XK_v}, Valid{"Control+Shift+KeyV", kCtrl | kShift, XK_v},
        Valid{"CmdOrCtrl+SHIFT+keyv", kCtrl | kShift, XK_v}, Valid{"Shift+Ctrl+V", kCtrl | kShift, XK_v},
        // Every modifier spelling.
        Valid{"Option+Command+A", kAlt | kSuper, XK_a}, Valid{"Alt+Cmd+Super+A", kAlt | kSuper, XK_a},
        Valid{"CmdOrControl+CommandOrCtrl+B", kCtrl, XK_b},
        // Keys alone, function keys, digits, numpad.
        Valid{"F9", 0, XK_F9}, Valid{"f24", 0, XK_F24}, Valid{"Super+Digit1", kSuper, XK_1},
        Valid{"Alt+7", kAlt, XK_7}, Valid{"Control+Numpad1", kCtrl, XK_KP_1},
        Valid{"NumpadAdd", 0, XK_KP_Add}, Valid{"Ctrl+NumpadEnter", kCtrl, XK_KP_Enter},
        // Named keys the recorder produces, and their aliases.
        Valid{"Control+Space", kCtrl, XK_space}, Valid{"Alt+Enter", kAlt, XK_Return},
        Valid{"Alt+Return", kAlt, XK_Return}, Valid{"Control+ArrowUp", kCtrl, XK_Up},
        Valid{"Control+Up", kCtrl, XK_Up}, Valid{"Control+Backquote", kCtrl, XK_grave},
        Valid{"Control+BracketLeft", kCtrl, XK_bracketleft}, Valid{"Control+Quote", kCtrl, XK_apostrophe},
        Valid{"Control+IntlBackslash", kCtrl, XK_less}, Valid{"Control+Escape", kCtrl, XK_Escape},
        Valid{"Control+Esc", kCtrl, XK_Escape}, Valid{"Shift+PageDown", kShift, XK_Page_Down},
        Valid{"Control+Delete", kCtrl, XK_Delete}, Valid{"Control+ContextMenu", kCtrl, XK_Menu},
        Valid{"MediaPlayPause", 0, XF86XK_AudioPlay}, Valid{"AudioVolumeUp", 0, XF86XK_AudioRaiseVolume},
        Valid{"Control+Plus", kCtrl, XK_plus},
        // Single punctuation characters.
        Valid{"CmdOrCtrl+,", kCtrl, XK_comma}, Valid{"Ctrl+`", kCtrl, XK_grave}, Valid{"Ctrl+/", kCtrl, XK_slash},
        Valid{"Ctrl+-", kCtrl, XK_minus}));

class AcceleratorInvalid : public ::testing::TestWithParam<const char*> {};

// The error must quote the refused text. For the empty text this holds trivially, since find("")
// is 0.
TEST_P(AcceleratorInvalid, IsRefused) {
  auto r = parse_accelerator(GetParam());
  EXPECT_FALSE(r.ok()) << GetParam();
  if (!r.ok()) {
    EXPECT_NE(r.error().find(GetParam()), std::string::npos) << r.error();
  }
}

// F0, F25 and F01 fall outside the accepted function keys, and Digit10 is not a digit key. A space
// before the key is not trimmed.
INSTANTIATE_TEST_SUITE_P(Table, AcceleratorInvalid,
                         ::testing::Values("", "Ctrl+", "+V", "Ctrl++V", "Ctrl+Shift",  // empty token, no key
                                           "V+Ctrl", "Ctrl+V+Shift",                    // modifier after the key
                                           "Ctrl+A+B", "KeyA+KeyB",                     // two keys
                                           "Ctrl+Foo", "Ctrl+F0", "Ctrl+F25", "Ctrl+F01", "Ctrl+Digit10",
                                           "Ctrl+Key", "Ctrl+KeyAB", "Ctrl+!", "Ctrl+é", "Ctrl+ V"));

// Equality is of the parsed combination, not of the text, so two spellings of one combination are
// equal.
TEST(Accelerator, SpellingsOfOneCombinationCompareEqual) {
  auto a = parse_accelerator("CommandOrControl+Shift+V");
  auto b = parse_accelerator("Control+Shift+KeyV");
  auto c = parse_accelerator("Control+Shift+KeyC");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
}

}  // namespace
}  // namespace tessary::shell
