"""Message languages: listing, setting, negotiation, detection."""
import os
import subprocess
import sys
import threading

import pytest

import korvel

LANGS = ["en", "zh-CN", "ja-JP", "ko-KR"]


def test_list_languages_is_fresh_list():
    first = korvel.list_languages()
    assert first == LANGS
    first.append("xx")
    assert korvel.list_languages() == LANGS


def test_set_and_get_language():
    assert korvel.get_language() == "en"
    korvel.set_language("ko-KR")
    assert korvel.get_language() == "ko-KR"


@pytest.mark.parametrize("bad", ["ja-jp", "ja", "EN", "", "fr"])
def test_set_language_refuses_inexact_codes(bad):
    korvel.set_language("ja-JP")
    with pytest.raises(ValueError) as info:
        korvel.set_language(bad)
    # Composed in the language current before the call; state unchanged.
    assert str(info.value) == (f"サポートされていない言語です：'{bad}'。"
                               '対応言語：["en", "zh-CN", "ja-JP", "ko-KR"]')
    assert korvel.get_language() == "ja-JP"


def test_unsupported_language_english_text():
    with pytest.raises(ValueError) as info:
        korvel.set_language("fr")
    assert str(info.value) == ("Unsupported language: 'fr'. Supported: "
                               '["en", "zh-CN", "ja-JP", "ko-KR"]')


@pytest.mark.threads
def test_thread_records_are_private():
    korvel.set_language("ja-JP")
    seen = []
    t = threading.Thread(target=lambda: seen.append(korvel.get_language()))
    t.start()
    t.join()
    assert seen == ["en"]
    assert korvel.get_language() == "ja-JP"


@pytest.mark.parametrize("locales, default, expected", [
    (["fr-FR", "de"], "ja-JP", "ja-JP"),
    (["fr"], "xx", "en"),
    ([], "ko-KR", "ko-KR"),
    (["fr", "zh-TW", "en"], "en", "zh-CN"),
    ([""], "ko-KR", "en"),
    (["-US"], "ko-KR", "en"),
    (["en-US"], "ja-JP", "en"),
    (("zh-Hant",), "en", "zh-CN"),
    (["ja"], "en", "ja-JP"),
    (["z"], "en", "zh-CN"),
    (["e"], "ko-KR", "en"),
    (["ZH-CN", "ja_JP"], "ko-KR", "ko-KR"),
    (["ko"], "ja", "ko-KR"),
    (["xx"], "ja", "en"),
])
def test_negotiate_language(locales, default, expected):
    assert korvel.negotiate_language(locales, default) == expected
    assert korvel.get_language() == "en"


def test_negotiate_language_refuses_str_and_non_str_items():
    with pytest.raises(TypeError, match="user_locales"):
        korvel.negotiate_language("en")
    with pytest.raises(TypeError, match="user_locales"):
        korvel.negotiate_language(["en", 1])
    with pytest.raises(TypeError, match="default"):
        korvel.negotiate_language(["en"], default=None)


@pytest.mark.parametrize("env, expected", [
    ({"LANG": "ja_JP.UTF-8"}, "en"),
    ({"LANGUAGE": "ko:en"}, "ko-KR"),
    ({"PYI18N": "C", "LANG": "zh"}, "zh-CN"),
    ({"LC_ALL": "fr_FR", "LANG": "ja"}, "en"),
    ({"LC_MESSAGES": " , ZH-cn"}, "zh-CN"),
    ({"PYI18N": "POSIX", "LANGUAGE": "", "LC_ALL": "ja"}, "ja-JP"),
    ({}, "en"),
])
def test_detect_language(env, expected):
    clean = {k: v for k, v in os.environ.items()
             if k not in ("PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    clean.update(env)
    out = subprocess.run(
        [sys.executable, "-c",
         "import korvel; print(korvel.detect_language(), korvel.get_language())"],
        env=clean, check=True, capture_output=True, text=True).stdout.split()
    # Detection only reports; it never changes the current language.
    assert out == [expected, "en"]


@pytest.mark.threads
def test_language_switching_under_threads():
    """Threads switch languages while others raise catalogue errors: every
    message is wholly in one language."""
    expected = set()
    for lang in LANGS:
        korvel.set_language(lang)
        with pytest.raises(ValueError) as info:
            korvel.set_language("xx")
        expected.add(str(info.value))
    korvel.set_language("en")
    assert len(expected) == 4

    stop = threading.Event()
    bad = []

    def switcher(i):
        while not stop.is_set():
            korvel.set_language(LANGS[i % 4])
            i += 1

    def raiser():
        for _ in range(3000):
            try:
                korvel.set_language("xx")
            except ValueError as e:
                if str(e) not in expected:
                    bad.append(str(e))

    threads = [threading.Thread(target=switcher, args=(i,)) for i in range(4)]
    threads += [threading.Thread(target=raiser) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads[4:]:
        t.join()
    stop.set()
    for t in threads[:4]:
        t.join()
    assert bad == []
