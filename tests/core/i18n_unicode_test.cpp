// Lower-casing of locale names read from the environment.
#include <gtest/gtest.h>

#include <string_view>

#include "korvel/common/unicode_lower.h"

namespace korvel::i18n {
namespace {

TEST(I18nUnicode, LowerCasing) {
  struct Case {
    std::string_view text;
    std::string_view lower;
  };
  const Case cases[] = {
      {"", ""},
      {"ZH-CN ja_JP.UTF-8 @Euro", "zh-cn ja_jp.utf-8 @euro"},
      {"\xc3\x80\xc3\x89\xc3\x96\xc3\x97\xc3\x98\xc3\x9e\xc3\x9f",               // ÀÉÖ×ØÞß
       "\xc3\xa0\xc3\xa9\xc3\xb6\xc3\x97\xc3\xb8\xc3\xbe\xc3\x9f"},              // àéö×øþß
      {"\xc5\xb8\xc4\x80\xc5\x81\xc5\xbd", "\xc3\xbf\xc4\x81\xc5\x82\xc5\xbe"},  // ŸĀŁŽ -> ÿāłž
      {"\xc4\xb0", "i\xcc\x87"},                                 // İ -> i + combining dot above
      {"\xc7\x85\xc7\x84", "\xc7\x86\xc7\x86"},                  // ǅǄ -> ǆǆ
      {"\xc6\x8f\xc8\xa0", "\xc9\x99\xc6\x9e"},                  // ƏȠ -> əƞ
      {"\xe1\xba\x9e\xe1\xba\xa0", "\xc3\x9f\xe1\xba\xa1"},      // ẞẠ -> ßạ
      {"\xce\x86\xce\x91\xce\xa9", "\xce\xac\xce\xb1\xcf\x89"},  // ΆΑΩ -> άαω
      // Capital sigma takes its final form only at the end of a word.
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},  // ΟΔΟΣ -> οδος
      {"\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},                                  // ΣΑ -> σα
      {"\xce\xa3", "\xcf\x83"},                                                  // Σ alone -> σ
      {"\xce\x91\xce\xa3 \xce\x91", "\xce\xb1\xcf\x82 \xce\xb1"},  // ΑΣ Α -> ας α
      {"\xce\x91.\xce\xa3", "\xce\xb1.\xcf\x82"},                  // Α.Σ -> α.ς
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
    EXPECT_EQ(detail::to_lower(c.text), c.lower) << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace korvel::i18n
