#include "sensitive/mask.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sensitive/luhn.h"

namespace tessary {
namespace {

std::string bullets(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xE2\x80\xA2";
  return s;
}

const std::string B = bullets(8);
const std::string CARD = bullets(4) + " " + bullets(4) + " " + bullets(4) + " ";
const std::string PEM = "-----BEGIN PRIVATE KEY----- " + B;

// A high-entropy run mixing letters, digits and punctuation.
std::string random_token(std::size_t n) {
  const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789!$%*+=?";
  std::string s;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s += alphabet[(x >> 16) % alphabet.size()];
  }
  return s;
}

struct Case {
  std::string name;
  std::string input;
  std::optional<std::string> expected;
};

const std::string kGhp = "ghp_" + std::string("aB3dE6gH9jK2mN5pQ8sT1vW4yZ7bC0eF3hI");  // 36 after the prefix

std::vector<Case> cases() {
  return {
      // Nothing secret.
      {"plain", "hello world", std::nullopt},
      {"empty", "", std::nullopt},
      {"sentence with password", "my password is hunter22", std::nullopt},

      // Private keys: the whole text becomes the generic marker.
      {"pem inside other text",
       "deploy notes\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\nbye", PEM},
      {"pem openssh", "-----BEGIN OPENSSH PRIVATE KEY-----", PEM},
      {"pem generic", "x-----BEGIN PRIVATE KEY-----y", PEM},
      {"pem encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nabc", PEM},
      {"pem lower case is not a key", "-----begin private key-----", std::nullopt},
      {"pem public key", "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkq\n-----END PUBLIC KEY-----", std::nullopt},

      // Published token formats.
      {"ai provider key", "sk-abcdefghijklmnopqrst", B},
      {"ai provider project key", "sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12Mn34", B},
      {"ai key body too short", "sk-abcdefghijklmnopqrs", std::nullopt},
      {"stripe live secret", "sk_live_4eC39HqLyjWDarjtT1zdp7dc", B},
      {"stripe test restricted", "rk_test_abcdefghijklmnop", B},
      {"stripe publishable is not secret", "pk_live_abcdefghijklmnop", std::nullopt},
      {"github classic", kGhp, B},
      {"github classic other kinds", "gho_" + std::string(30, 'a') + " ghs_" + std::string(30, 'Z'), B + " " + B},
      {"github fine grained", "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz", B},
      {"gitlab", "glpat-xxxxxxxxxxxxxxxxxxxx", B},
      {"slack bot", "xoxb-1234567890-abcdefghij", B},
      {"aws id", "AKIAIOSFODNN7EXAMPLE", B},
      {"aws id needs no boundary after", "AKIAIOSFODNN7EXAMPLEXYZ", B + "XYZ"},
      {"google", "AIza" + std::string("SyA-1234567890_abcdefghijklmnopqrst"), B},
      {"jwt",
       "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
       "Bearer " + B},
      {"token needs a boundary before", "xsk-abcdefghijklmnopqrst", std::nullopt},
      {"token inside a url", "https://hooks.example.com/" + kGhp + "/run", "https://hooks.example.com/" + B + "/run"},
      {"two tokens", "a " + kGhp + " b xoxp-1234567890ab", "a " + B + " b " + B},

      // Assignments.
      {"assignment", "password=hunter22", "password=" + B},
      {"quoted assignment keeps closing quote", "DB_PASSWORD: 'hunter22'", "DB_PASSWORD: '" + B + "'"},
      {"json assignment", "{\"api_key\": \"abcdef123\", \"x\": 1}", "{\"api_key\": \"" + B + "\", \"x\": 1}"},
      {"five character value stays", "token = abcde", std::nullopt},
      {"all name endings",
       "passwd=secret1\npwd:abcdef\npassphrase=correcthorse\nAWS_CREDENTIALS=abcdef\nSecret_Key = xyz123abc",
       "passwd=" + B + "\npwd:" + B + "\npassphrase=" + B + "\nAWS_CREDENTIALS=" + B + "\nSecret_Key = " + B},
      {"several lines", "user=bob\npassword=abc123456\ntoken: zzzzzzzz",
       "user=bob\npassword=" + B + "\ntoken: " + B},
      {"value ends at comma", "key=abcdefgh,next=1", "key=" + B + ",next=1"},
      {"known token value is left to the token mask", "KEY=AKIAIOSFODNN7EXAMPLEXYZ", "KEY=" + B + "XYZ"},
      {"assignment of a known token", "OPENAI_API_KEY=sk-abcdefghijklmnopqrstuvwx", "OPENAI_API_KEY=" + B},
      {"vertical tab is white space", "password=\x0Bhunter22", "password=\x0B" + B},
      {"only ascii letters fold", "my_\xE2\x84\xAA" "ey=abcdefgh", std::nullopt},

      // Card numbers.
      {"card in groups", "4111 1111 1111 1111", CARD + "1111"},
      {"card with hyphens", "4111-1111-1111-1111", CARD + "1111"},
      {"card in one run", "4111111111111111", CARD + "1111"},
      {"amex", "378282246310005", CARD + "0005"},
      {"two cards", "visa 4111 1111 1111 1111 and mc 5500 0000 0000 0004",
       "visa " + CARD + "1111 and mc " + CARD + "0004"},
      {"card failing luhn", "4111 1111 1111 1112", std::nullopt},
      {"card failing luhn in one run", "4111111111111112", std::nullopt},
      {"two separators break a card", "4111  1111 1111 1111", std::nullopt},
      {"twenty digits", "41111111111111111111", std::nullopt},
      {"card number as a key value", "card_key: 4111111111111111", "card_key: " + B},
      {"google key one short", "AIza" + std::string("SyA-1234567890_abcdefghijklmnopqrs") + " x", std::nullopt},

      // Random-looking tokens.
      {"random 200", random_token(200), bullets(16)},
      {"random 201", random_token(201), std::nullopt},
      {"sixteen distinct", "Ab3$Cd5%Ef7&Gh9*", bullets(16)},
      {"fifteen", "Ab3$Cd5%Ef7&Gh9", std::nullopt},
      {"surrounding white space is trimmed", " \t\xE3\x80\x80" "Ab3$Cd5%Ef7&Gh9*\n", bullets(16)},
      {"white space inside", "Ab3$Cd5% Ef7&Gh9*", std::nullopt},
      {"unicode space inside", "Ab3$Cd5%\xC2\xA0" "Ef7&Gh9*", std::nullopt},
      {"two classes", "abcdefgh12345678", std::nullopt},
      {"low entropy", "aaaaaaaaAAAA1111", std::nullopt},
      {"address", "https://Ex4mple.com/Ab3$Cd5", std::nullopt},
      {"absolute path", "/usr/Lib64/Xy7$kP2qR9", std::nullopt},
      {"home path", "~/Ab3$Cd5%Ef7&Gh9", std::nullopt},
      {"email", "John.Smith42@Example.com", std::nullopt},
  };
}

TEST(MaskSensitive, Table) {
  for (const auto& c : cases()) {
    const auto got = mask_sensitive(c.input);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.name << " gave [" << *got << "]";
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, *c.expected) << c.name;
    }
  }
}

TEST(Luhn, KnownNumbers) {
  EXPECT_TRUE(luhn_valid("4111111111111111"));
  EXPECT_TRUE(luhn_valid("79927398713"));
  EXPECT_TRUE(luhn_valid("0"));
  EXPECT_FALSE(luhn_valid("79927398710"));
  EXPECT_FALSE(luhn_valid("4111111111111112"));
}

}  // namespace
}  // namespace tessary
