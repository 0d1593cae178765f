// Message catalogue, message composition and language selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "korvel/i18n/catalog.h"
#include "korvel/i18n/language.h"
#include "korvel/i18n/negotiate.h"
#include "korvel/i18n/translate.h"

namespace korvel::i18n {
namespace {

using namespace std::string_view_literals;

// This is the exact text supported_languages_text must return, and it is also passed as the
// %{supported} argument in several cases below.
constexpr std::string_view kSupported = R"(["en", "zh-CN", "ja-JP", "ko-KR"])";

// Placeholder names that occur in a template, in order of appearance.
std::multiset<std::string> placeholders(std::string_view tmpl) {
  // A multiset is used so that a name used twice counts twice, and two languages must then repeat
  // it equally often.
  std::multiset<std::string> names;
  for (std::size_t pos = tmpl.find("%{"); pos != std::string_view::npos;
       pos = tmpl.find("%{", pos + 2)) {
    // A name runs to the first '}' after its "%{", the same rule fill_template follows. An
    // unclosed "%{" ends the scan.
    const std::size_t close = tmpl.find('}', pos);
    if (close == std::string_view::npos) break;
    names.emplace(tmpl.substr(pos + 2, close - pos - 2));
  }
  return names;
}

// Restores the process-wide language (and this thread's record) after tests
// that change it.
class LanguageStateTest : public ::testing::Test {
 protected:
  // Setting "en" again resets both this thread's record and the shared current language. The
  // assert fails the test if "en" is ever refused.
  void TearDown() override { ASSERT_TRUE(set_language("en")); }
};

// ---------------------------------------------------------------------------
// Catalogue structure and texts
// ---------------------------------------------------------------------------

TEST(I18nCatalog, EveryKeyExistsInEveryLanguageWithTheSamePlaceholders) {
  // The catalogue must hold exactly these keys, no more and no fewer.
  const std::set<std::string_view> expected_keys = {"cannot-descend",
                                                    "cannot-descend-into-scalar",
                                                    "cannot-rename-complex-key",
                                                    "cannot-rename-root",
                                                    "create-needs-mapping",
                                                    "duplicate-key",
                                                    "edit-error",
                                                    "expected-readable",
                                                    "expected-str-or-bytes",
                                                    "expected-writable",
                                                    "file-not-found",
                                                    "file-read-error",
                                                    "file-write-error",
                                                    "hint-brace-opened",
                                                    "hint-bracket-opened",
                                                    "hint-first-defined",
                                                    "hint-no-anchor",
                                                    "hint-quote-opened",
                                                    "hint-tab-indent",
                                                    "hint-unknown-escape",
                                                    "index-not-integer",
                                                    "index-out-of-range",
                                                    "index-out-of-range-edit",
                                                    "invalid-utf8",
                                                    "json-parse-error",
                                                    "key-not-found",
                                                    "key-not-string",
                                                    "max-depth-exceeded",
                                                    "missing-path",
                                                    "not-a-sequence",
                                                    "not-subscriptable",
                                                    "path-error",
                                                    "unsupported-language",
                                                    "unsupported-type",
                                                    "yaml-parse-error",
                                                    "yaml-serialize-error"};
  // Every placeholder an English template uses must be one of these argument names.
  const std::set<std::string> allowed_names = {"node_type", "key", "detail",    "path",
                                               "index",     "len", "max_depth", "lang",
                                               "supported", "name"};

  const auto keys = message_keys();
  EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()), expected_keys);
  // The set above collapses repeats, so a duplicate key shows up only as a size mismatch here.
  EXPECT_EQ(keys.size(), expected_keys.size()) << "duplicate keys";

  for (std::string_view key : expected_keys) {
    // English is the reference: its placeholders are checked against the allowed names, and every
    // language must then carry the same multiset of them.
    const std::optional<std::string_view> english = find_template(Language::En, key);
    ASSERT_TRUE(english) << key;
    for (const std::string& name : placeholders(*english)) {
      EXPECT_TRUE(allowed_names.count(name)) << key << " uses %{" << name << "}";
    }
    for (Language lang : kLanguages) {
      const std::optional<std::string_view> text = find_template(lang, key);
      ASSERT_TRUE(text) << language_code(lang) << " lacks " << key;
      EXPECT_FALSE(text->empty());
      EXPECT_EQ(placeholders(*text), placeholders(*english)) << language_code(lang) << " " << key;
    }
  }
}

TEST(I18nCatalog, DetailOnlyKeysPassTheDetailThroughInEveryLanguage) {
  for (std::string_view key :
       {"json-parse-error"sv, "yaml-parse-error"sv, "yaml-serialize-error"sv}) {
    // These templates consist of the detail alone, so in every language the message is exactly the
    // detail the caller passed.
    for (Language lang : kLanguages) EXPECT_EQ(find_template(lang, key), "%{detail}") << key;
  }
}

TEST(I18nCatalog, ExactTexts) {
  struct Case {
    Language lang;
    std::string_view key;
    std::string_view text;
  };
  const Case cases[] = {
      {Language::JaJp, "create-needs-mapping",
       "キーを作成できません：親がマッピングではありません"},
      {Language::JaJp, "index-out-of-range", "インデックス %{index} は範囲外です（長さ=%{len}）"},
      {Language::JaJp, "max-depth-exceeded", "YAMLの最大深度を超えました (max=%{max_depth})"},
      {Language::ZhCn, "index-out-of-range-edit", "索引 %{index} 超出范围（长度=%{len}）"},
      {Language::ZhCn, "invalid-utf8", "无效的 UTF-8 编码：%{detail}"},
      {Language::ZhCn, "cannot-rename-complex-key", "无法重命名复杂（非标量）键"},
      {Language::KoKr, "key-not-found", "키 '%{key}'을(를) 찾을 수 없습니다"},
      {Language::KoKr, "index-out-of-range",
       "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})"},
      {Language::KoKr, "not-subscriptable", "YamlDocument는 인덱스 연산을 지원하지 않습니다"},
      {Language::En, "index-out-of-range", "Index %{index} out of range (len=%{len})"},
      {Language::En, "index-out-of-range-edit", "index %{index} out of range (len=%{len})"},
      {Language::En, "expected-readable", "Expected an object with a read() method"},
  };
  for (const Case& c : cases) {
    // These compare whole templates with their placeholders unfilled, so punctuation and spacing
    // are fixed per language.
    EXPECT_EQ(find_template(c.lang, c.key), c.text) << language_code(c.lang) << " " << c.key;
  }
}

// Codes match only byte for byte. A case change, a trailing space, an embedded NUL (the sv literal
// keeps it, making six bytes), an underscore and a bare primary part are all refused.
TEST(I18nCatalog, LanguageCodesAreExactByteMatches) {
  struct Case {
    std::string_view code;
    std::optional<Language> lang;
  };
  const Case cases[] = {
      {"en", Language::En},        {"zh-CN", Language::ZhCn}, {"ja-JP", Language::JaJp},
      {"ko-KR", Language::KoKr},   {"EN", std::nullopt},      {"ja-jp", std::nullopt},
      {"ja", std::nullopt},        {"", std::nullopt},        {"en ", std::nullopt},
      {"zh-CN\0"sv, std::nullopt}, {"zh_CN", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_from_code(c.code), c.lang) << c.code;
}

// ---------------------------------------------------------------------------
// Composition
// ---------------------------------------------------------------------------

TEST(I18nTranslate, RendersTemplates) {
  struct Case {
    Language lang;
    std::string_view key;
    std::vector<MessageArg> args;
    std::string_view expected;
  };
  const Case cases[] = {
      {Language::En,
       "unsupported-language",
       {{"lang", "fr"}, {"supported", kSupported}},
       "Unsupported language: 'fr'. Supported: [\"en\", \"zh-CN\", \"ja-JP\", \"ko-KR\"]"},
      {Language::ZhCn,
       "unsupported-language",
       {{"lang", "fr"}, {"supported", kSupported}},
       "不支持的语言：'fr'。支持的语言：[\"en\", \"zh-CN\", \"ja-JP\", \"ko-KR\"]"},
      {Language::JaJp,
       "unsupported-language",
       {{"lang", "fr"}, {"supported", kSupported}},
       "サポートされていない言語です：'fr'。対応言語：[\"en\", \"zh-CN\", \"ja-JP\", \"ko-KR\"]"},
      {Language::KoKr,
       "unsupported-language",
       {{"lang", "fr"}, {"supported", kSupported}},
       "지원하지 않는 언어입니다: 'fr'. 지원되는 언어: [\"en\", \"zh-CN\", \"ja-JP\", \"ko-KR\"]"},
      {Language::ZhCn,
       "max-depth-exceeded",
       {{"max_depth", "1000"}},
       "超出最大 YAML 深度 (max=1000)"},
      {Language::KoKr,
       "index-out-of-range",
       {{"index", "7"}, {"len", "3"}},
       "인덱스 7(이)가 범위를 벗어났습니다 (길이=3)"},
      {Language::En,
       "index-out-of-range",
       {{"index", "7"}, {"len", "3"}},
       "Index 7 out of range (len=3)"},
      {Language::En,
       "index-out-of-range-edit",
       {{"len", "3"}, {"index", "7"}},
       "index 7 out of range (len=3)"},
      // A placeholder without an argument stays as written.
      {Language::En, "duplicate-key", {}, "duplicate key: %{key}"},
      {Language::En, "index-out-of-range", {{"index", "7"}}, "Index 7 out of range (len=%{len})"},
      // Arguments go in verbatim: no escaping and no second substitution.
      {Language::En, "duplicate-key", {{"key", "%{key}"}}, "duplicate key: %{key}"},
      {Language::En, "edit-error", {{"detail", "%{key}"}, {"key", "x"}}, "edit failed: %{key}"},
      {Language::En, "key-not-found", {{"key", "a'b\"}\\n"}}, "Key 'a'b\"}\\n' not found"},
      {Language::JaJp, "duplicate-key", {{"key", "名前"}}, "重複したキー：名前"},
      // Arguments the template does not use are ignored; the first of two
      // arguments with the same name wins.
      {Language::En, "expected-str-or-bytes", {{"detail", "x"}}, "Expected str or bytes"},
      {Language::En, "duplicate-key", {{"key", "a"}, {"key", "b"}}, "duplicate key: a"},
      // A key outside the catalogue is its own template.
      {Language::En, "no-source-to-reparse", {}, "no-source-to-reparse"},
      {Language::KoKr, "no-source-to-reparse", {}, "no-source-to-reparse"},
      {Language::En, "", {}, ""},
      {Language::En, "custom %{what}", {{"what", "text"}}, "custom text"},
  };
  // translate looks up the template for the given language and uses the key itself as the template
  // when the catalogue lacks it. It then fills placeholders by name, so the order of the arguments
  // does not matter.
  for (const Case& c : cases) {
    EXPECT_EQ(translate(c.lang, c.key, std::span<const MessageArg>(c.args)), c.expected)
        << language_code(c.lang) << " " << c.key;
  }
}

TEST(I18nTranslate, FillTemplateScansPlaceholdersLeftToRight) {
  struct Case {
    std::string_view tmpl;
    std::vector<MessageArg> args;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", {{"a", "1"}}, ""},
      {"100% done", {}, "100% done"},
      {"%{a}%{b}%{a}", {{"a", "1"}, {"b", "2"}}, "121"},
      {"x%{a", {{"a", "1"}}, "x%{a"},                 // never closed
      {"%{a}%{b", {{"a", "1"}, {"b", "2"}}, "1%{b"},  // closed one filled, open one kept
      {"%{}", {}, "%{}"},                             // empty name, no argument
      {"%{}", {{"", "e"}}, "e"},
      {"%{a %{b}}", {{"b", "2"}}, "%{a %{b}}"},  // name runs to the first "}"
      {"%{a %{b}}", {{"a %{b", "N"}}, "N}"},
      {"%%{a}}", {{"a", "1"}}, "%1}"},
      {"{a} %a %{A}", {{"a", "1"}}, "{a} %a %{A}"},  // names are case-sensitive
  };
  // Two traced cases show the rules. In "%%{a}}" the first "%" is copied because no "{" follows
  // it, "%{a}" is filled with 1, and the last "}" is copied, giving "%1}". In "%{a %{b}}" the name
  // is "a %{b", up to the first "}", so only an argument with that exact name fills it, and the
  // trailing "}" stays.
  for (const Case& c : cases) {
    EXPECT_EQ(fill_template(c.tmpl, c.args), c.expected) << c.tmpl;
  }
}

TEST(I18nTranslate, LanguageCodeFallbackTrimsAtHyphens) {
  struct Case {
    std::string_view code;
    std::string_view expected;
  };
  const Case cases[] = {
      {"ja-JP", "インデックスは整数である必要があります"},
      {"ja-JP-kana", "インデックスは整数である必要があります"},
      {"ja-JP-x-kana", "インデックスは整数である必要があります"},  // "-x" dropped on the way
      {"ko-KR-u-ca-x", "인덱스는 정수여야 합니다"},
      {"en-x-private", "Index must be an integer"},
      {"zh-CN-a-b-c", "索引必须是整数"},
      {"ja", "index-not-integer"},  // no such table and nothing left to trim
      {"fr-FR", "index-not-integer"},
      {"JA-JP-x", "index-not-integer"},  // codes stay case-sensitive
      {"", "index-not-integer"},
  };
  // translate_for_code first tries the whole code, then keeps cutting off the last hyphen part
  // until a catalogue language matches. For example, "ja-JP-x-kana" becomes "ja-JP-x", then
  // "ja-JP". When nothing is left to cut, the key comes back untranslated.
  for (const Case& c : cases) {
    EXPECT_EQ(translate_for_code(c.code, "index-not-integer"), c.expected) << c.code;
  }
  // A known language with an unknown key also gives the key back.
  EXPECT_EQ(translate_for_code("ja-JP-x", "unknown-key"), "unknown-key");
}

// ---------------------------------------------------------------------------
// Language state
// ---------------------------------------------------------------------------

TEST(I18nLanguage, ListsTheFourCodesInOrder) {
  // list_languages gives the codes in this fixed order, and supported_languages_text renders the
  // same list as kSupported.
  const auto langs = list_languages();
  EXPECT_EQ(std::vector<std::string_view>(langs.begin(), langs.end()),
            (std::vector<std::string_view>{"en", "zh-CN", "ja-JP", "ko-KR"}));
  EXPECT_EQ(supported_languages_text(), kSupported);
}

// get_language reports a per-thread record, so a new thread starts at "en" even after this thread
// chose ko-KR.
TEST_F(LanguageStateTest, FreshThreadStartsInEnglish) {
  ASSERT_TRUE(set_language("ko-KR"));
  std::string_view seen;
  std::thread([&] { seen = get_language(); }).join();
  EXPECT_EQ(seen, "en");
}

TEST_F(LanguageStateTest, SetLanguageAcceptsOnlyTheExactCodesAndChangesNothingOtherwise) {
  struct Case {
    std::string_view code;
    bool accepted;
  };
  const Case cases[] = {
      {"ko-KR", true}, {"ja-jp", false},  {"ja", false},        {"EN", false},
      {"", false},     {"zh-CN ", false}, {"zh-CN\0"sv, false}, {"zh-CN", true},
      {"ja-JP", true}, {"ko_KR", false},  {"en", true},
  };
  // The before values are refreshed after every case, so each refused code is checked against the
  // state the previous case left, not against the state at the start.
  std::string_view before_record = get_language();
  Language before_current = current_language();
  for (const Case& c : cases) {
    // An accepted code updates both the thread record and the shared language; a refused one
    // changes neither.
    EXPECT_EQ(set_language(c.code), c.accepted) << c.code;
    if (c.accepted) {
      EXPECT_EQ(get_language(), c.code);
      EXPECT_EQ(language_code(current_language()), c.code);
    } else {
      EXPECT_EQ(get_language(), before_record) << c.code;
      EXPECT_EQ(current_language(), before_current) << c.code;
    }
    before_record = get_language();
    before_current = current_language();
  }
}

TEST_F(LanguageStateTest, TranslateFollowsTheProcessWideLanguage) {
  // translate without a language uses current_language, so after each switch it must match the
  // call with an explicit language, both with and without arguments.
  for (Language lang : kLanguages) {
    ASSERT_TRUE(set_language(language_code(lang)));
    EXPECT_EQ(translate("max-depth-exceeded", {{"max_depth", "5"}}),
              translate(lang, "max-depth-exceeded", {{"max_depth", "5"}}));
    EXPECT_EQ(translate("duplicate-key"), *find_template(lang, "duplicate-key"));
  }
}

TEST_F(LanguageStateTest, RefusalMessageUsesTheLanguageCurrentBeforeTheCall) {
  ASSERT_TRUE(set_language("ja-JP"));
  // The refused "fr" leaves ja-JP in force, so unsupported_language_message builds the refusal in
  // Japanese with the code and the supported list filled in.
  ASSERT_FALSE(set_language("fr"));
  EXPECT_EQ(unsupported_language_message("fr"),
            translate(Language::JaJp, "unsupported-language",
                      {{"lang", "fr"}, {"supported", kSupported}}));
  // Back in English, the refused code is quoted as given, with its case intact.
  ASSERT_TRUE(set_language("en"));
  EXPECT_EQ(unsupported_language_message("ja-jp"),
            R"(Unsupported language: 'ja-jp'. Supported: ["en", "zh-CN", "ja-JP", "ko-KR"])");
}

// One thread sets ja-JP and exits. A second thread then sees the shared language as ja-JP and
// translates in it, while its own record, like this thread's, still says "en".
TEST_F(LanguageStateTest, ThreadRecordIsPrivateWhileTheCurrentLanguageIsShared) {
  std::string_view other_record;
  Language other_current = Language::En;
  std::string other_message;
  std::thread([] { ASSERT_TRUE(set_language("ja-JP")); }).join();
  std::thread([&] {
    other_record = get_language();
    other_current = current_language();
    other_message = translate("not-a-sequence");
  }).join();
  EXPECT_EQ(other_record, "en");
  EXPECT_EQ(other_current, Language::JaJp);
  EXPECT_EQ(other_message, *find_template(Language::JaJp, "not-a-sequence"));
  EXPECT_EQ(get_language(), "en");  // this thread never chose a language
  EXPECT_EQ(current_language(), Language::JaJp);
}

TEST_F(LanguageStateTest, ConcurrentSwitchingNeverMixesLanguagesInOneMessage) {
  const std::vector<MessageArg> args = {{"lang", "xx"}, {"supported", kSupported}};
  // These are the four complete messages, indexed by each language's value. Any message a reader
  // builds must equal one of them in full, so a message matching none of them counts as bad.
  std::array<std::string, kLanguageCount> possible;
  for (Language lang : kLanguages) {
    possible[static_cast<std::size_t>(lang)] =
        translate(lang, "unsupported-language", std::span<const MessageArg>(args));
  }

  constexpr int kWriters = 3;
  constexpr int kReaders = 5;
  constexpr int kRounds = 20000;
  std::atomic<int> bad_messages{0};
  std::atomic<int> bad_records{0};
  std::atomic<int> readers_left{kReaders};
  std::vector<std::thread> threads;
  // The seed is random per run and is printed through SCOPED_TRACE on failure, so the writers'
  // choice sequences can be repeated. Each writer seeds its own generator with seed + w.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));

  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      std::mt19937 rng(seed + static_cast<unsigned>(w));
      // Writers keep switching until every reader has finished, so the switching covers the whole
      // reading period.
      while (readers_left.load() > 0) {
        const Language lang = kLanguages[rng() % kLanguageCount];
        // Other writers switch the shared language at the same time, yet each writer's own record
        // must read back the code it just set.
        if (!set_language(language_code(lang)) || get_language() != language_code(lang)) {
          bad_records.fetch_add(1);
        }
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string message =
            translate("unsupported-language", std::span<const MessageArg>(args));
        if (std::find(possible.begin(), possible.end(), message) == possible.end()) {
          bad_messages.fetch_add(1);
        }
      }
      // Readers never call set_language, so their record must still say "en" however often the
      // shared language changed.
      if (get_language() != "en") bad_records.fetch_add(1);  // readers never chose one
      readers_left.fetch_sub(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad_messages.load(), 0);
  EXPECT_EQ(bad_records.load(), 0);
}

// ---------------------------------------------------------------------------
// Negotiation and detection
// ---------------------------------------------------------------------------

TEST(I18nNegotiate, FirstMatchingLocaleWins) {
  struct Case {
    std::vector<std::string_view> locales;
    std::string_view default_code;
    std::string_view expected;
  };
  // A default of "ko-KR" makes a match distinguishable from a fallback.
  const Case cases[] = {
      {{"en"}, "ko-KR", "en"},
      {{"ja-JP"}, "ko-KR", "ja-JP"},
      {{"zh-CN"}, "ko-KR", "zh-CN"},
      {{"en-US"}, "ko-KR", "en"},
      {{"zh"}, "ko-KR", "zh-CN"},
      {{"zh-TW"}, "ko-KR", "zh-CN"},
      {{"zh-Hant"}, "ko-KR", "zh-CN"},
      {{"ja"}, "en", "ja-JP"},
      {{"ko"}, "en", "ko-KR"},
      {{"z"}, "ko-KR", "zh-CN"},
      {{"e"}, "ko-KR", "en"},
      {{"k"}, "en", "ko-KR"},
      {{""}, "ko-KR", "en"},
      {{"-CN"}, "ko-KR", "en"},
      {{"-US"}, "ko-KR", "en"},
      {{"ZH-CN"}, "ko-KR", "ko-KR"},
      {{"ja_JP"}, "ko-KR", "ko-KR"},
      {{"en_US"}, "ko-KR", "ko-KR"},  // primary part longer than 2 bytes
      {{"eng"}, "ko-KR", "ko-KR"},
      {{"ja-JP-x"}, "en", "ja-JP"},
      {{"ja_JP.UTF-8"}, "ko-KR", "ko-KR"},  // primary part longer than 5 bytes
      {{"fr-FR", "de"}, "ja-JP", "ja-JP"},
      {{"fr"}, "xx", "en"},
      {{}, "ko-KR", "ko-KR"},
      {{}, "ja", "en"},  // the default is only taken exactly
      {{"fr"}, "ko-kr", "en"},
      {{"fr", "zh-TW", "en"}, "en", "zh-CN"},
      {{"de", "ko-KR", "ja"}, "en", "ko-KR"},
  };
  // The cases show that each locale is tried in order, and its part before the first hyphen is
  // compared as a prefix of a supported primary part, with the first code in list order winning.
  // So "z" gives zh-CN, "e" and an empty part give en, and any zh region gives zh-CN. Underscored,
  // upper-case or three-letter forms match nothing. With no match, the default is used only if it
  // is an exact supported code; otherwise the result is en.
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view l : c.locales) shown += std::string(l) + ",";
    EXPECT_EQ(negotiate_language(std::span<const std::string_view>(c.locales), c.default_code),
              c.expected)
        << shown << " default " << c.default_code;
  }
  const std::vector<std::string> owned = {"xx", "ja-Kana"};
  // This overload takes owned strings and no default: "xx" matches nothing, and "ja-Kana" gives
  // ja-JP.
  EXPECT_EQ(negotiate_language(owned), "ja-JP");
}

TEST(I18nDetect, FirstUsableVariableDecides) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::string_view expected;
  };
  const Case cases[] = {
      {{}, "en"},
      {{{"LANG", "ja_JP.UTF-8"}}, "en"},
      {{{"LANGUAGE", "ko:en"}}, "ko-KR"},
      {{{"PYI18N", "C"}, {"LANG", "zh"}}, "zh-CN"},
      {{{"LC_ALL", "fr_FR"}, {"LANG", "ja"}}, "en"},
      {{{"LANG", "zh-CN"}}, "zh-CN"},
      {{{"LANGUAGE", "ja:en"}}, "ja-JP"},
      {{{"PYI18N", "POSIX"}, {"LANGUAGE", ""}, {"LC_MESSAGES", "ko"}, {"LANG", "ja"}}, "ko-KR"},
      {{{"PYI18N", "\xff\xfe"}, {"LANG", "ja"}}, "ja-JP"},      // not UTF-8: skipped
      {{{"LC_ALL", "\xed\xa0\x80"}, {"LANG", "ko"}}, "ko-KR"},  // encoded surrogate
      {{{"PYI18N", "C.UTF-8"}, {"LANG", "ja"}}, "en"},          // not exactly "C": decides
      {{{"LANGUAGE", "fr, ZH"}}, "zh-CN"},                      // trimmed, lower-cased
      {{{"LANGUAGE", "\xe3\x80\x80JA\xc2\xa0"}}, "ja-JP"},      // U+3000 / U+00A0 trimmed
      {{{"LANGUAGE", "\xe2\x84\xaao"}}, "ko-KR"},               // KELVIN SIGN lowers to "k"
      {{{"LANGUAGE", "\xef\xbc\xaa\xef\xbc\xa1"}}, "en"},       // full-width "ＪＡ" stays apart
      {{{"LANGUAGE", ":, ,"}, {"LANG", "ja"}}, "en"},           // no pieces, still decides
      {{{"LC_MESSAGES", "de_DE:zh_TW:ko"}}, "ko-KR"},
      {{{"LANGUAGE", "EN-us"}, {"LANG", "ja"}}, "en"},
      {{{"LANGUAGE", "c"}}, "en"},
      {{{"LC_ALL", "c"}, {"LANG", "ja"}}, "en"},  // only exact "C" is skipped
  };
  // Each case stands in for the environment with a lookup over its map. The first variable that is
  // set, non-empty, valid UTF-8 and not exactly "C" or "POSIX" decides. Its value is split on ':'
  // and ',' and negotiated, falling back to en when no piece matches. So LANG=ja_JP.UTF-8 gives
  // en.
  for (const Case& c : cases) {
    const std::string_view got = detect_language([&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    std::string shown;
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(got, c.expected) << shown;
  }
}

TEST(I18nDetect, ConsultsVariablesInOrderAndStopsAtTheDecidingOne) {
  std::vector<std::string> asked;
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    asked.emplace_back(name);
    if (std::string_view(name) == "LC_ALL") return "fr";
    return std::nullopt;
  };
  EXPECT_EQ(detect_language(lookup), "en");
  // Only LC_ALL is set, to "fr", which matches nothing, yet the lookup stops there: a usable
  // variable decides even when the answer falls back to en.
  EXPECT_EQ(asked, (std::vector<std::string>{"PYI18N", "LANGUAGE", "LC_ALL"}));

  asked.clear();
  EXPECT_EQ(detect_language([&](const char* name) -> std::optional<std::string> {
              asked.emplace_back(name);
              return std::nullopt;
            }),
            "en");
  // With nothing set, all five variables are asked in this fixed order before the en fallback.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}));
}

TEST_F(LanguageStateTest, DetectionAndNegotiationOnlyReport) {
  ASSERT_TRUE(set_language("zh-CN"));
  // Both calls only return a code; the language set above stays in force for this thread and for
  // the process.
  EXPECT_EQ(detect_language([](const char*) { return std::optional<std::string>("ja"); }), "ja-JP");
  const std::vector<std::string_view> locales = {"ko"};
  EXPECT_EQ(negotiate_language(locales), "ko-KR");
  EXPECT_EQ(get_language(), "zh-CN");
  EXPECT_EQ(current_language(), Language::ZhCn);
  // The real environment is read without failing; whatever it says, the
  // answer is a supported code.
  EXPECT_TRUE(language_from_code(detect_language()).has_value());
}

}  // namespace
}  // namespace korvel::i18n
