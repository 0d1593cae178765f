// UTF-8 helpers used when reading locale names from the environment.
#include <gtest/gtest.h>

#include <string_view>

#include "i18n/unicode_text.h"

namespace korvel::i18n {
namespace {

using namespace std::string_view_literals;

TEST(I18nUnicode, Utf8Validation) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ja_JP.UTF-8", true},
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},  // é 中 😀
      {"\xef\xbf\xbf", true},                          // U+FFFF
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"a\0b"sv, true},
      {"\xc0\x80", false},                             // overlong NUL
      {"\xc1\xbf", false},                             // overlong
      {"\xe0\x9f\xbf", false},                         // overlong 3-byte
      {"\xf0\x8f\xbf\xbf", false},                     // overlong 4-byte
      {"\xed\xa0\x80", false},                         // surrogate U+D800
      {"\xed\xbf\xbf", false},                         // surrogate U+DFFF
      {"\xf4\x90\x80\x80", false},                     // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},                                 // stray continuation
      {"\xe4\xb8", false},                             // truncated at the end
      {"\xe4\xb8" "a", false},                         // truncated before ASCII
      {"\xff", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  }
}

TEST(I18nUnicode, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  ja  ", "ja"},
      {"\xe3\x80\x80ko\xe3\x80\x80", "ko"},           // U+3000
      {"\xc2\x85\xc2\xa0zh\xe2\x80\xaf\xe2\x80\xa8", "zh"},  // U+0085 U+00A0 / U+202F U+2028
      {"\xe2\x80\x8a" "en\xe1\x9a\x80", "en"},        // U+200A / U+1680
      {"a b", "a b"},                                  // inner space kept
      {"\xe2\x80\x8b" "en", "\xe2\x80\x8b" "en"},      // U+200B is not white space
      {"\x1c" "en", "\x1c" "en"},                      // nor is an information separator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << testing::PrintToString(std::string(c.text));
  }
}

TEST(I18nUnicode, LowerCasing) {
  struct Case {
    std::string_view text;
    std::string_view lower;
  };
  const Case cases[] = {
      {"", ""},
      {"ZH-CN ja_JP.UTF-8 @Euro", "zh-cn ja_jp.utf-8 @euro"},
      {"\xc3\x80\xc3\x89\xc3\x96\xc3\x97\xc3\x98\xc3\x9e\xc3\x9f",   // ÀÉÖ×ØÞß
       "\xc3\xa0\xc3\xa9\xc3\xb6\xc3\x97\xc3\xb8\xc3\xbe\xc3\x9f"},  // àéö×øþß
      {"\xc5\xb8\xc4\x80\xc5\x81\xc5\xbd", "\xc3\xbf\xc4\x81\xc5\x82\xc5\xbe"},  // ŸĀŁŽ -> ÿāłž
      {"\xc4\xb0", "i\xcc\x87"},                        // İ -> i + combining dot above
      {"\xc7\x85\xc7\x84", "\xc7\x86\xc7\x86"},         // ǅǄ -> ǆǆ
      {"\xc6\x8f\xc8\xa0", "\xc9\x99\xc6\x9e"},         // ƏȠ -> əƞ
      {"\xe1\xba\x9e\xe1\xba\xa0", "\xc3\x9f\xe1\xba\xa1"},  // ẞẠ -> ßạ
      {"\xce\x86\xce\x91\xce\xa9", "\xce\xac\xce\xb1\xcf\x89"},  // ΆΑΩ -> άαω
      // Capital sigma takes its final form only at the end of a word.
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},  // ΟΔΟΣ -> οδος
      {"\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},                                  // ΣΑ -> σα
      {"\xce\xa3", "\xcf\x83"},                                                  // Σ alone -> σ
      {"\xce\x91\xce\xa3 \xce\x91", "\xce\xb1\xcf\x82 \xce\xb1"},                // ΑΣ Α -> ας α
      {"\xce\x91.\xce\xa3", "\xce\xb1.\xcf\x82"},                                // Α.Σ -> α.ς
      {"\xce\x91\xce\xa3\xcc\x81\xce\x92", "\xce\xb1\xcf\x83\xcc\x81\xce\xb2"},  // ΑΣ́Β -> ασ́β
      {"\xe1\xbc\x88\xe1\xbf\xbc", "\xe1\xbc\x80\xe1\xbf\xb3"},                  // Ἀῼ -> ἀῳ
      {"\xd0\x81\xd0\x9f\xd0\xaf\xd2\x90\xd3\x80",                               // ЁПЯҐӀ
       "\xd1\x91\xd0\xbf\xd1\x8f\xd2\x91\xd3\x8f"},                              // ёпяґӏ
      {"\xd4\xb1", "\xd5\xa1"},                                                  // Ա -> ա
      {"\xe2\x84\xaa\xe2\x84\xab\xe2\x84\xa6", "k\xc3\xa5\xcf\x89"},             // KÅΩ signs
      {"\xe2\x85\xa0\xe2\x92\xb6", "\xe2\x85\xb0\xe2\x93\x90"},                  // Ⅰ Ⓐ
      {"\xef\xbc\xa1\xef\xbc\xba", "\xef\xbd\x81\xef\xbd\x9a"},                  // ＡＺ
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},                                  // Deseret
      {"\xe4\xb8\xad\xe6\x96\x87 \xed\x95\x9c", "\xe4\xb8\xad\xe6\x96\x87 \xed\x95\x9c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace korvel::i18n
