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


# Peer checks: tests whose work is a peer program (LibreOffice, Gnumeric) reading the
# files we wrote and comparing what it shows. Those files are the same bytes in every
# build, and the peer runs outside our instrumentation, so a second run in the sanitizer
# build (QVORN_PEER_CHECKS=0, set by CMake) finds nothing new: there they are skipped. The
# work our code does for them (reading and writing the corpus) still runs there, in the
# other tests of the same files and in the C++ suite. Tests where a peer only makes the
# input our reader then reads are not peer checks: they run in every build.
# A new test says so with @pytest.mark.peer_check; these are listed here by name.
PEER_CHECKS = {
    "test_formula_text.py": {"test_corpus_formulas_match_libreoffice", "test_corpus_formulas_match_gnumeric",
                             "test_r1c1_formulas_through_spreadsheetml"},
    "test_write_corpus.py": {"test_libreoffice_shows_the_same_text"},
    "test_xlsx_corpus.py": {"test_libreoffice_shows_the_same_text"},
    "test_conversion_safety.py": {"test_libreoffice_opens_the_renamed_sheets_and_calculates"},
    "test_xml.py": {"test_peers_import_a_host_built_workbook", "test_corpus_file_as_xml",
                    "test_gnumeric_imports_every_corpus_document"},
}


def peer_checks_run():
    return os.environ.get("QVORN_PEER_CHECKS", "1") != "0"


@pytest.fixture(scope="session")
def peer_checks():
    """Whether this build runs the peer checks: a fixture that makes files only for peers
    to read leaves that work out where they are skipped."""
    return peer_checks_run()


def pytest_configure(config):
    config.addinivalue_line("markers", "peer_check: a peer program checks files we wrote; "
                                       "runs in the normal build only")


def pytest_collection_modifyitems(config, items):
    if peer_checks_run():
        return
    skip = pytest.mark.skip(reason="peer check: made in the normal build, where the same files are written")
    for item in items:
        listed = PEER_CHECKS.get(os.path.basename(str(item.fspath)), ())
        if item.get_closest_marker("peer_check") or getattr(item, "originalname", item.name) in listed:
            item.add_marker(skip)
