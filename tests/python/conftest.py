import pathlib

import pytest

import korvel

SHARED = pathlib.Path(__file__).resolve().parents[2].parent / "shared"


@pytest.fixture(autouse=True)
def english_messages():
    """Every test starts and ends with English messages process-wide."""
    korvel.set_language("en")
    yield
    korvel.set_language("en")


@pytest.fixture
def shared_dir():
    if not SHARED.is_dir():
        pytest.skip("../shared is absent")
    return SHARED
