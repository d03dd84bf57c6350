"""Every corpus file converted to BIFF8 by one batch `qvorn convert`, with UTF-8 as the
model's code page: xlrd reads from each copy the values it reads from the original,
text included (old files' 8-bit text converted from their own code page)."""

import os
import shutil

import pytest

from corpus import assert_as_listed, corpus_files, open_like_qvorn, run_qvorn, value_differences

FILES = corpus_files()
IDS = [os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES]

# Copies that differ for xlrd, each with the reason. A difference not listed here fails
# the test, and so does a listed file that no longer differs.
# Files whose converted copy is known to read differently in xlrd, each with its reason.
DIFFERENCES = {}


def input_name(path):
    """A name for the file unique over the corpus, ending in .xls as batch conversion wants."""
    return os.path.basename(os.path.dirname(path)) + "__" + os.path.splitext(os.path.basename(path))[0] + ".xls"


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    """The folder holding a copy of every file qvorn reads, named as input_name."""
    inputs, out = tmp_path_factory.mktemp("inputs"), tmp_path_factory.mktemp("converted")
    for path in FILES:
        shutil.copyfile(path, inputs / input_name(path))
    result = run_qvorn(["convert", "-j", "4", "--out", str(out), str(inputs)], code_page=65001, timeout=600)
    assert result.returncode in (0, 1), result.stderr.decode("utf-8", "replace")
    assert len(os.listdir(out)) > 150
    return out


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_copy_reads_like_the_original(path, converted):
    copy = converted / input_name(path)
    try:
        original = open_like_qvorn(path)
    except Exception:
        # xlrd cannot read the original; a copy, when there is one, it must read.
        if copy.exists():
            open_like_qvorn(str(copy))
        return
    if not copy.exists():
        pytest.fail("xlrd reads the original, but qvorn made no copy")
    problems = value_differences(original, open_like_qvorn(str(copy)))
    name = os.path.basename(path)
    assert_as_listed(name, problems, DIFFERENCES)
