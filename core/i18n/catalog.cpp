// The message catalogue as constant data. See korvel/i18n/catalog.h.
#include "korvel/i18n/catalog.h"

#include <algorithm>

namespace korvel::i18n {
namespace {

// One message key with its template in each language, the array index being the Language value
// that find_template casts to a position.
struct Entry {
  std::string_view key;
  // Indexed by Language.
  std::array<std::string_view, kLanguageCount> text;
};

// Sorted by key (byte order) for binary search; checked below at compile time.
// The CJK texts use full-width punctuation (：（）。) on purpose, while
// "(max=" stays ASCII in every language.
constexpr Entry kEntries[] = {
    {"cannot-descend",
     {"cannot descend into %{node_type}", "无法下钻到 %{node_type}",
      "%{node_type} に降りることができません", "%{node_type}으로 이동할 수 없습니다"}},
    {"cannot-descend-into-scalar",
     {"cannot descend into scalar node", "无法下钻到标量节点",
      "スカラーノードに降りることができません", "스칼라 노드로 이동할 수 없습니다"}},
    {"cannot-rename-complex-key",
     {"cannot rename a complex (non-scalar) key", "无法重命名复杂（非标量）键",
      "複雑な（非スカラー）キーは名前変更できません",
      "복잡한(비스칼라) 키는 이름을 바꿀 수 없습니다"}},
    {"cannot-rename-root",
     {"cannot rename the root node", "无法重命名根节点", "ルートノードの名前は変更できません",
      "루트 노드의 이름을 바꿀 수 없습니다"}},
    {"create-needs-mapping",
     {"cannot create key: parent is not a mapping", "无法创建键：父节点不是映射",
      "キーを作成できません：親がマッピングではありません",
      "키를 생성할 수 없습니다: 상위가 매핑이 아닙니다"}},
    {"duplicate-key",
     {"duplicate key: %{key}", "重复的键：%{key}", "重複したキー：%{key}", "중복된 키: %{key}"}},
    {"edit-error",
     {"edit failed: %{detail}", "编辑失败：%{detail}", "編集に失敗しました：%{detail}",
      "편집 실패: %{detail}"}},
    {"expected-readable",
     {"Expected an object with a read() method", "期望具有 read() 方法的对象",
      "read() メソッドを持つオブジェクトが必要です", "read() 메서드가 있는 객체가 필요합니다"}},
    {"expected-str-or-bytes",
     {"Expected str or bytes", "期望 str 或 bytes 类型", "str または bytes が期待されます",
      "str 또는 bytes가 필요합니다"}},
    {"expected-writable",
     {"Expected an object with a write() method", "期望具有 write() 方法的对象",
      "write() メソッドを持つオブジェクトが必要です", "write() 메서드가 있는 객체가 필요합니다"}},
    {"file-not-found",
     {"File not found: %{path}", "未找到文件：%{path}", "ファイルが見つかりません：%{path}",
      "파일을 찾을 수 없습니다: %{path}"}},
    {"file-read-error",
     {"Failed to read file: %{detail}", "读取文件失败：%{detail}",
      "ファイルの読み込みに失敗しました：%{detail}", "파일 읽기 실패: %{detail}"}},
    {"file-write-error",
     {"Failed to write file: %{detail}", "写入文件失败：%{detail}",
      "ファイルの書き込みに失敗しました：%{detail}", "파일 쓰기 실패: %{detail}"}},
    {"hint-brace-opened",
     {"the brace opened here", "花括号从这里开始", "波括弧はここで開いています",
      "중괄호가 여기서 열렸습니다"}},
    {"hint-bracket-opened",
     {"the bracket opened here", "方括号从这里开始", "角括弧はここで開いています",
      "대괄호가 여기서 열렸습니다"}},
    {"hint-first-defined",
     {"first defined here", "首次定义于此", "最初の定義はここです", "처음 정의된 위치"}},
    {"hint-no-anchor",
     {"no anchor `%{name}` before this alias", "此别名之前没有锚点 `%{name}`",
      "このエイリアスより前にアンカー `%{name}` はありません",
      "이 별칭 앞에 앵커 `%{name}`이(가) 없습니다"}},
    {"hint-quote-opened",
     {"the quote opened here", "引号从这里开始", "引用符はここで開いています",
      "따옴표가 여기서 열렸습니다"}},
    {"hint-tab-indent",
     {"a tab indents this line", "此行用制表符缩进", "この行はタブで字下げされています",
      "이 줄은 탭으로 들여쓰기되어 있습니다"}},
    {"hint-unknown-escape",
     {"`%{name}` is not an escape sequence", "`%{name}` 不是转义序列",
      "`%{name}` はエスケープシーケンスではありません",
      "`%{name}`은(는) 이스케이프 시퀀스가 아닙니다"}},
    {"index-not-integer",
     {"Index must be an integer", "索引必须是整数", "インデックスは整数である必要があります",
      "인덱스는 정수여야 합니다"}},
    {"index-out-of-range",
     {"Index %{index} out of range (len=%{len})", "索引 %{index} 超出范围（长度=%{len}）",
      "インデックス %{index} は範囲外です（長さ=%{len}）",
      "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})"}},
    {"index-out-of-range-edit",
     {"index %{index} out of range (len=%{len})", "索引 %{index} 超出范围（长度=%{len}）",
      "インデックス %{index} は範囲外です（長さ=%{len}）",
      "인덱스 %{index}(이)가 범위를 벗어났습니다 (길이=%{len})"}},
    {"invalid-utf8",
     {"Invalid UTF-8: %{detail}", "无效的 UTF-8 编码：%{detail}", "無効な UTF-8：%{detail}",
      "잘못된 UTF-8: %{detail}"}},
    {"json-parse-error", {"%{detail}", "%{detail}", "%{detail}", "%{detail}"}},
    {"key-not-found",
     {"Key '%{key}' not found", "键 '%{key}' 未找到", "キー '%{key}' が見つかりません",
      "키 '%{key}'을(를) 찾을 수 없습니다"}},
    {"key-not-string",
     {"Key must be a string", "键必须是字符串", "キーは文字列である必要があります",
      "키는 문자열이어야 합니다"}},
    {"max-depth-exceeded",
     {"Maximum YAML depth exceeded (max=%{max_depth})", "超出最大 YAML 深度 (max=%{max_depth})",
      "YAMLの最大深度を超えました (max=%{max_depth})", "최대 YAML 깊이 초과 (max=%{max_depth})"}},
    {"missing-path",
     {"path does not exist: %{path}", "路径不存在：%{path}", "パスが存在しません：%{path}",
      "경로가 존재하지 않습니다: %{path}"}},
    {"not-a-sequence",
     {"node is not a sequence", "节点不是序列", "ノードはシーケンスではありません",
      "노드가 시퀀스가 아닙니다"}},
    {"not-subscriptable",
     {"YamlDocument is not subscriptable", "YamlDocument 不支持下标操作",
      "YamlDocument はサブスクリプトできません", "YamlDocument는 인덱스 연산을 지원하지 않습니다"}},
    {"path-error",
     {"invalid path: %{detail}", "路径无效：%{detail}", "無効なパス：%{detail}",
      "잘못된 경로: %{detail}"}},
    {"unsupported-language",
     {"Unsupported language: '%{lang}'. Supported: %{supported}",
      "不支持的语言：'%{lang}'。支持的语言：%{supported}",
      "サポートされていない言語です：'%{lang}'。対応言語：%{supported}",
      "지원하지 않는 언어입니다: '%{lang}'. 지원되는 언어: %{supported}"}},
    {"unsupported-type",
     {"Unsupported Python type for YAML conversion", "不支持的 Python 类型转换为 YAML",
      "YAML 変換に対応していない Python 型です", "YAML 변환을 지원하지 않는 Python 타입입니다"}},
    {"yaml-parse-error", {"%{detail}", "%{detail}", "%{detail}", "%{detail}"}},
    {"yaml-serialize-error", {"%{detail}", "%{detail}", "%{detail}", "%{detail}"}},
};

constexpr std::size_t kEntryCount = std::size(kEntries);

// Strict order gives the byte order that the binary search in find_entry needs and also rules out
// duplicate keys, since equal neighbours fail `<`; an entry inserted out of place stops the build.
constexpr bool keys_strictly_sorted() {
  for (std::size_t i = 1; i < kEntryCount; ++i) {
    if (!(kEntries[i - 1].key < kEntries[i].key)) return false;
  }
  return true;
}
static_assert(keys_strictly_sorted(), "catalogue keys must be unique and in byte order");

// An empty template anywhere stops the build, so every key has a usable text in every language.
constexpr bool every_text_present() {
  for (const Entry& e : kEntries) {
    for (std::string_view t : e.text) {
      if (t.empty()) return false;
    }
  }
  return true;
}
static_assert(every_text_present(), "every key needs a text in every language");

// Copies the keys, in catalogue order, into a constant array so message_keys can return a span
// over storage that lives for the whole program.
constexpr std::array<std::string_view, kEntryCount> make_key_list() {
  std::array<std::string_view, kEntryCount> keys{};
  for (std::size_t i = 0; i < kEntryCount; ++i) keys[i] = kEntries[i].key;
  return keys;
}
constexpr std::array<std::string_view, kEntryCount> kKeys = make_key_list();

// lower_bound finds the first entry whose key is not less than `key`; only an exact match counts,
// and a missing key gives nullptr.
const Entry* find_entry(std::string_view key) noexcept {
  const Entry* end = kEntries + kEntryCount;
  const Entry* it = std::lower_bound(kEntries, end, key,
                                     [](const Entry& e, std::string_view k) { return e.key < k; });
  return (it != end && it->key == key) ? it : nullptr;
}

// One step of the language-code fallback: cut at the last "-", then drop a
// private-use "-x" that the cut left at the end ("en-x-foo" -> "en-x" -> "en").
std::string_view parent_code(std::string_view code) noexcept {
  // find_template calls this only when a "-" is present, so the cut always shortens the code, e.g.
  // "a-b-c" becomes "a-b".
  code = code.substr(0, code.rfind('-'));
  // "en-x-foo" cuts to "en-x", which ends in "-x" and so becomes "en"; the size check keeps a bare
  // "-x" from being shortened further.
  if (code.size() >= 2 && code.ends_with("-x")) code.remove_suffix(2);
  return code;
}

}  // namespace

// Exact, case-sensitive byte comparison against each listed language's code; an unknown code gives
// nullopt.
std::optional<Language> language_from_code(std::string_view code) noexcept {
  for (Language lang : kLanguages) {
    if (language_code(lang) == code) return lang;
  }
  return std::nullopt;
}

std::span<const std::string_view> message_keys() noexcept {
  return kKeys;
}

// Gives nullopt only for an unknown key, since every template is non-empty.
std::optional<std::string_view> find_template(Language lang, std::string_view key) noexcept {
  if (const Entry* e = find_entry(key)) return e->text[static_cast<std::size_t>(lang)];
  return std::nullopt;
}

// Tries the code as given, then each shorter parent; an unknown code or a key missing at one level
// falls through to the next level.
std::optional<std::string_view> find_template(std::string_view code,
                                              std::string_view key) noexcept {
  for (;;) {
    if (std::optional<Language> lang = language_from_code(code)) {
      if (std::optional<std::string_view> text = find_template(*lang, key)) return text;
    }
    // Each pass removes at least one "-" segment, so the loop ends once no "-" is left, returning
    // nullopt when no level gave a text.
    if (code.find('-') == std::string_view::npos) return std::nullopt;
    code = parent_code(code);
  }
}

}  // namespace korvel::i18n
