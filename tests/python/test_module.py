"""The module frame: import, exception classes, signatures, the GIL."""
import inspect
import pickle
import subprocess
import sys
import sysconfig

import pytest

import korvel

EXCEPTION_BASES = {
    "YamlDuplicateKeyError": ValueError,
    "YamlEditError": ValueError,
    "YamlMaxDepthError": ValueError,
    "YamlParseError": ValueError,
    "YamlPathError": ValueError,
    "YamlSerializeError": ValueError,
    "YamlTagError": ValueError,
    "YamlTagSkip": korvel.YamlTagError,
    "YamlTypeError": TypeError,
    "YamlValidateError": ValueError,
}


@pytest.mark.parametrize("name, base", sorted(EXCEPTION_BASES.items()))
def test_exception_classes(name, base):
    cls = getattr(korvel, name)
    assert cls.__bases__ == (base,)
    assert cls.__module__ == "korvel"
    assert cls.__qualname__ == name
    assert cls.__doc__ is None
    err = cls("message")
    assert err.args == ("message",)


def test_loading_errors_are_not_parse_errors():
    assert not issubclass(korvel.YamlDuplicateKeyError, korvel.YamlParseError)
    assert not issubclass(korvel.YamlMaxDepthError, korvel.YamlParseError)


def test_docstring_and_hidden_stream_class():
    assert korvel.__doc__.rstrip().endswith(
        "korvel: high-performance YAML parsing with perfect round-trip support.")
    assert not hasattr(korvel, "YamlStream")


PUBLIC_NAMES = sorted(name for name in dir(korvel) if not name.startswith("_"))


def test_all_lists_every_public_name():
    assert sorted(korvel.__all__) == PUBLIC_NAMES
    assert {"safe_load", "parse", "YAML", "YamlDocument", "YamlParseError"} <= set(PUBLIC_NAMES)


@pytest.mark.parametrize("name", PUBLIC_NAMES)
def test_public_names_belong_to_the_package(name):
    obj = getattr(korvel, name)
    assert obj.__module__ == "korvel"
    assert obj.__qualname__ == name
    # Pickling finds classes and functions through __module__ and the name.
    assert pickle.loads(pickle.dumps(obj)) is obj


def test_reimport_gives_same_exception_classes():
    before = {name: getattr(korvel, name) for name in EXCEPTION_BASES}
    saved = sys.modules.pop("korvel")
    try:
        import korvel as again
        assert again is not saved
        for name, cls in before.items():
            assert getattr(again, name) is cls
    finally:
        sys.modules["korvel"] = saved


@pytest.mark.skipif(not sysconfig.get_config_var("Py_GIL_DISABLED"),
                    reason="free-threaded interpreter only")
def test_import_keeps_gil_disabled():
    env = {k: v for k, v in __import__("os").environ.items() if k != "PYTHON_GIL"}
    code = "import sys, korvel; assert not sys._is_gil_enabled(), 'GIL enabled'"
    subprocess.run([sys.executable, "-W", "error::RuntimeWarning", "-c", code],
                   check=True, env=env)


@pytest.mark.parametrize("name, signature", [
    ("get_language", "()"),
    ("set_language", "(lang)"),
    ("list_languages", "()"),
    ("detect_language", "()"),
    ("negotiate_language", "(user_locales, default='en')"),
])
def test_text_signatures(name, signature):
    assert str(inspect.signature(getattr(korvel, name))) == signature


@pytest.mark.parametrize("call, exc, message", [
    (lambda: korvel.set_language(), TypeError,
     "set_language() missing required argument 'lang' (pos 1)"),
    (lambda: korvel.set_language(1), TypeError,
     "set_language() argument 'lang' must be str, not int"),
    (lambda: korvel.set_language(None), TypeError,
     "set_language() argument 'lang' must be str, not None"),
    (lambda: korvel.set_language("en", "x"), TypeError,
     "set_language() takes at most 1 positional argument (2 given)"),
    (lambda: korvel.set_language(lng="en"), TypeError,
     "set_language() got an unexpected keyword argument 'lng'"),
    (lambda: korvel.negotiate_language(["en"], "en", default="en"), TypeError,
     "argument for negotiate_language() given by name ('default') and position (2)"),
    (lambda: korvel.get_language(1), TypeError,
     "get_language() takes no positional arguments (1 given)"),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message
