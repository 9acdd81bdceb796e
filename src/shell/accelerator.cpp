#include "shell/accelerator.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "base/text.h"

namespace tessary::shell {
namespace {

struct Named {
  std::string_view name;  // lower case
  std::uint32_t value;
};

constexpr std::array<Named, 10> kModifiers{{
    {"control", kCtrl},
    {"ctrl", kCtrl},
    {"commandorcontrol", kCtrl},
    {"commandorctrl", kCtrl},
    {"cmdorcontrol", kCtrl},
    {"cmdorctrl", kCtrl},
    {"alt", kAlt},
    {"option", kAlt},
    {"shift", kShift},
    {"super", kSuper},
}};
constexpr std::array<Named, 2> kMoreSuper{{{"command", kSuper}, {"cmd", kSuper}}};

// Key names: the W3C UI Events key codes (as a page's KeyboardEvent.code
// reports them) and a few shorter aliases. Letters, digits, F-keys and the
// numpad digits are handled by pattern below.
constexpr Named kKeys[] = {
    // Writing system keys.
    {"backquote", XK_grave},
    {"minus", XK_minus},
    {"equal", XK_equal},
    {"bracketleft", XK_bracketleft},
    {"bracketright", XK_bracketright},
    {"backslash", XK_backslash},
    {"semicolon", XK_semicolon},
    {"quote", XK_apostrophe},
    {"comma", XK_comma},
    {"period", XK_period},
    {"slash", XK_slash},
    {"intlbackslash", XK_less},
    {"intlro", XK_backslash},
    {"intlyen", XK_yen},
    // Functional keys.
    {"backspace", XK_BackSpace},
    {"capslock", XK_Caps_Lock},
    {"contextmenu", XK_Menu},
    {"enter", XK_Return},
    {"return", XK_Return},
    {"space", XK_space},
    {"tab", XK_Tab},
    {"convert", XK_Henkan},
    {"nonconvert", XK_Muhenkan},
    {"kanamode", XK_Hiragana_Katakana},
    {"lang1", XK_Hangul},
    {"lang2", XK_Hangul_Hanja},
    // Control pad.
    {"delete", XK_Delete},
    {"del", XK_Delete},
    {"end", XK_End},
    {"help", XK_Help},
    {"home", XK_Home},
    {"insert", XK_Insert},
    {"ins", XK_Insert},
    {"pageup", XK_Page_Up},
    {"pagedown", XK_Page_Down},
    // Arrow pad.
    {"arrowup", XK_Up},
    {"arrowdown", XK_Down},
    {"arrowleft", XK_Left},
    {"arrowright", XK_Right},
    {"up", XK_Up},
    {"down", XK_Down},
    {"left", XK_Left},
    {"right", XK_Right},
    // Numpad.
    {"numlock", XK_Num_Lock},
    {"numpadadd", XK_KP_Add},
    {"numpadsubtract", XK_KP_Subtract},
    {"numpadmultiply", XK_KP_Multiply},
    {"numpaddivide", XK_KP_Divide},
    {"numpaddecimal", XK_KP_Decimal},
    {"numpadcomma", XK_KP_Separator},
    {"numpadenter", XK_KP_Enter},
    {"numpadequal", XK_KP_Equal},
    {"numpadparenleft", XK_parenleft},
    {"numpadparenright", XK_parenright},
    {"numpadbackspace", XK_BackSpace},
    {"numpadclear", XK_Clear},
    // Function section.
    {"escape", XK_Escape},
    {"esc", XK_Escape},
    {"printscreen", XK_Print},
    {"scrolllock", XK_Scroll_Lock},
    {"pause", XK_Pause},
    {"fn", XF86XK_WakeUp},
    // Media keys.
    {"browserback", XF86XK_Back},
    {"browserfavorites", XF86XK_Favorites},
    {"browserforward", XF86XK_Forward},
    {"browserhome", XF86XK_HomePage},
    {"browserrefresh", XF86XK_Refresh},
    {"browsersearch", XF86XK_Search},
    {"browserstop", XF86XK_Stop},
    {"eject", XF86XK_Eject},
    {"launchapp1", XF86XK_MyComputer},
    {"launchapp2", XF86XK_Calculator},
    {"launchmail", XF86XK_Mail},
    {"mediaplaypause", XF86XK_AudioPlay},
    {"mediaplay", XF86XK_AudioPlay},
    {"mediapause", XF86XK_AudioPause},
    {"mediaselect", XF86XK_AudioMedia},
    {"mediastop", XF86XK_AudioStop},
    {"mediatracknext", XF86XK_AudioNext},
    {"mediatrackprevious", XF86XK_AudioPrev},
    {"medianexttrack", XF86XK_AudioNext},
    {"mediaprevtrack", XF86XK_AudioPrev},
    {"power", XF86XK_PowerOff},
    {"sleep", XF86XK_Sleep},
    {"wakeup", XF86XK_WakeUp},
    {"audiovolumedown", XF86XK_AudioLowerVolume},
    {"audiovolumemute", XF86XK_AudioMute},
    {"audiovolumeup", XF86XK_AudioRaiseVolume},
    {"volumedown", XF86XK_AudioLowerVolume},
    {"volumemute", XF86XK_AudioMute},
    {"volumeup", XF86XK_AudioRaiseVolume},
    // Spelled-out punctuation.
    {"plus", XK_plus},
};

// Unshifted punctuation keys given as one character.
std::optional<std::uint32_t> punctuation(char c) {
  switch (c) {
    case '`': return XK_grave;
    case '-': return XK_minus;
    case '=': return XK_equal;
    case '[': return XK_bracketleft;
    case ']': return XK_bracketright;
    case '\\': return XK_backslash;
    case ';': return XK_semicolon;
    case '\'': return XK_apostrophe;
    case ',': return XK_comma;
    case '.': return XK_period;
    case '/': return XK_slash;
    default: return std::nullopt;
  }
}

// "f1".."f24" and the like: a prefix followed by a decimal number in a range.
std::optional<int> numbered(std::string_view token, std::string_view prefix, int lo, int hi) {
  if (token.size() <= prefix.size() || token.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto digits = token.substr(prefix.size());
  if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

std::optional<std::uint32_t> modifier_of(const std::string& t) {
  for (const auto& m : kModifiers)
    if (m.name == t) return m.value;
  for (const auto& m : kMoreSuper)
    if (m.name == t) return m.value;
  return std::nullopt;
}

std::optional<std::uint32_t> key_of(const std::string& t) {
  if (t.size() == 1) {
    char c = t[0];
    if (c >= 'a' && c <= 'z') return XK_a + (c - 'a');
    if (c >= '0' && c <= '9') return XK_0 + (c - '0');
    return punctuation(c);
  }
  if (t.size() == 4 && t.starts_with("key") && t[3] >= 'a' && t[3] <= 'z') return XK_a + (t[3] - 'a');
  if (auto n = numbered(t, "digit", 0, 9)) return XK_0 + *n;
  if (auto n = numbered(t, "numpad", 0, 9)) return XK_KP_0 + *n;
  if (auto n = numbered(t, "f", 1, 24)) return XK_F1 + (*n - 1);
  for (const auto& k : kKeys)
    if (k.name == t) return k.value;
  return std::nullopt;
}

Error invalid(std::string_view text, std::string_view why) {
  return error("invalid accelerator `" + std::string(text) + "`: " + std::string(why));
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator out;
  bool have_key = false;
  std::size_t start = 0;
  while (true) {
    auto plus = text.find('+', start);
    auto token = ascii_lowercase(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (token.empty()) return invalid(text, "empty token");
    if (auto m = modifier_of(token)) {
      if (have_key) return invalid(text, "modifier `" + token + "` after the key");
      out.modifiers |= static_cast<std::uint8_t>(*m);
    } else if (auto k = key_of(token)) {
      if (have_key) return invalid(text, "more than one key");
      out.keysym = *k;
      have_key = true;
    } else {
      return invalid(text, "unknown key `" + token + "`");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return invalid(text, "no key");
  return out;
}

std::string describe(const Accelerator& a) {
  std::string out;
  if (a.modifiers & kCtrl) out += "Ctrl+";
  if (a.modifiers & kAlt) out += "Alt+";
  // The logo key before Shift, as Windows writes "Win+Shift+S".
  if (a.modifiers & kSuper) out += "Super+";
  if (a.modifiers & kShift) out += "Shift+";
  const char* name = XKeysymToString(a.keysym);
  if (!name) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", a.keysym);
    return out + buf;
  }
  std::string key = name;
  if (key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return out + key;
}

}  // namespace tessary::shell
