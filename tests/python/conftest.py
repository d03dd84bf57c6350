import os
import sys

import pytest

# The built package must be on PYTHONPATH (CTest sets it to <build>/python).
import qvorn


@pytest.fixture(autouse=True)
def ansi_code_page():
    """Every test starts in UTF-8, the default; one that checks another machine's
    behaviour sets that machine's code page itself."""
    qvorn.set_ansi_code_page(65001)
    yield


def corpus_dir():
    path = os.environ.get("QVORN_CORPUS")
    if not path or not os.path.isdir(path):
        pytest.fail("QVORN_CORPUS does not name the folder of real .xls files")
    return path
