"""Shared helpers for the tests that read the real-file corpus."""

import glob
import json
import os
import pty
import shutil
import struct
import subprocess

import olefile
import pytest
import xlrd


def corpus_files():
    root = os.environ.get("QVORN_CORPUS")
    if not root or not os.path.isdir(root):
        pytest.fail("QVORN_CORPUS does not name the folder of real .xls files")
    files = sorted(glob.glob(os.path.join(root, "biff*", "*")))
    if not files:
        pytest.fail("the corpus folder %s holds no files" % root)
    return files


def outcome(call):
    """What a call answers, or the exception it raises (for comparing two readers)."""
    try:
        return call()
    except Exception as error:  # the exception is the answer compared
        return error


def dumped_worksheets(document, book):
    """The dump's sheets (with their positions) that openpyxl's `book` has among its
    worksheets: chart sheets are its chartsheets."""
    charts = {sheet.title for sheet in book.chartsheets}
    return [(i, s) for i, s in enumerate(document["sheets"]) if s["name"][:31] not in charts]


def corpus_file(name):
    """The path of one corpus file, by its path under the corpus folder ("biff8/x.xls")."""
    path = os.path.join(os.environ.get("QVORN_CORPUS", ""), name)
    if not os.path.isfile(path):
        pytest.fail("the corpus has no " + name)
    return path


def qvorn_command():
    path = os.environ.get("QVORN_CLI")
    if not path or not os.path.exists(path):
        pytest.fail("QVORN_CLI does not name the built qvorn command")
    return path


# Windows code pages of the CODEPAGE record's values that name another code page.
_CODEPAGE_ALIASES = {32768: 10000, 32769: 1252, 367: 1252, 1200: 1252, None: 1252}


def ansi_code_page_for(book):
    """The code page a Windows machine reading this file would use: the file's own for
    BIFF2 to BIFF7 (8-bit text), UTF-8 for BIFF8 (its text is Unicode)."""
    if book.biff_version >= 80:
        return 65001
    return _CODEPAGE_ALIASES.get(book.codepage, book.codepage)


# The CODEPAGE values whose page qvorn converts 8-bit text from (32768 is Mac Roman, 32769
# Windows-1252, 1200 UTF-16LE bytes as xlrd reads them too). A BIFF2 to BIFF7 file with another value, or none, has its text read as
# Windows-1252 under UTF-8.
QVORN_FILE_CODE_PAGES = {437, 850, 874, 932, 936, 949, 950, 1200, 10000, 32768, 32769, 65001} | set(range(1250, 1259))


def open_like_qvorn(path, **options):
    """The file opened by xlrd with its 8-bit text decoded as qvorn decodes it under UTF-8:
    in the code page xlrd derives from CODEPAGE, or as Windows-1252 where qvorn does not
    take the record's value (xlrd would take no record as Latin-1)."""
    book = xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w"))
    old, page = book.biff_version < 80, book.codepage
    book.release_resources()
    override = "cp1252" if old and page not in QVORN_FILE_CODE_PAGES else None
    return xlrd.open_workbook(path, encoding_override=override, logfile=open(os.devnull, "w"), **options)


def peer_environment():
    """The environment for the peer programs: without the sanitizer runtime that the
    sanitizer build preloads into this interpreter (Gnumeric hangs with it)."""
    return {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}


def run_qvorn(args, code_page=None, timeout=120, file_code_page=0):
    env = dict(os.environ)
    if code_page is not None:
        env["QVORN_ACP"] = str(code_page)
    if file_code_page:
        env["QVORN_FILE_CODEPAGE"] = str(file_code_page)
    return subprocess.run([qvorn_command()] + args, capture_output=True, env=env, timeout=timeout)


def run_qvorn_on_a_terminal(args):
    """qvorn with stderr on a pseudo-terminal (stdin and stdout closed): (exit status, what
    it showed there)."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen([qvorn_command()] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    status = process.wait()
    os.close(controller)
    return status, shown


def run_qvorn_answering_the_prompt(args, answer):
    """qvorn with stdin and stderr on a pseudo-terminal, `answer` typed once it asks for a
    password: (exit status, its stdout, what the terminal showed after the question)."""
    import select
    leader, follower = pty.openpty()
    process = subprocess.Popen([qvorn_command()] + args, stdin=follower, stderr=follower, stdout=subprocess.PIPE,
                               env=dict(os.environ, QVORN_ACP="65001"))
    os.close(follower)
    seen = b""
    while b"Password for" not in seen:
        ready, _, _ = select.select([leader], [], [], 30)
        assert ready, seen
        seen += os.read(leader, 1024)
    os.write(leader, answer.encode("utf-8") + b"\n")
    out, _ = process.communicate(timeout=60)
    try:
        while select.select([leader], [], [], 0.5)[0]:
            seen += os.read(leader, 1024)
    except OSError:
        pass  # the terminal closed with the process
    os.close(leader)
    return process.returncode, out, seen.split(b"Password for", 1)[1]


def dump(path, code_page, file_code_page=0, all_objects=False):
    """qvorn dump of a file (with --all, the model's objects too): (exit status, parsed
    JSON or None, stderr text)."""
    result = run_qvorn(["dump"] + (["--all"] if all_objects else []) + [path], code_page,
                       file_code_page=file_code_page)
    document = json.loads(result.stdout.decode("utf-8")) if result.returncode == 0 else None
    return result.returncode, document, result.stderr.decode("utf-8", "replace")


def convert_to_xlsx(paths, out):
    """{original: (package, file code page)} of `paths` converted to .xlsx in `out` by one
    batch `qvorn convert` per file code page; a file qvorn does not read has none."""
    groups = {}
    for path in paths:
        groups.setdefault(file_code_page_for(path), []).append(path)
    packages = {}
    for code_page, members in sorted(groups.items()):
        target = os.path.join(str(out), str(code_page))
        result = run_qvorn(["convert", "-j", "4", "--to", "xlsx", "--out", target] + members, 65001,
                           timeout=600, file_code_page=code_page)
        assert result.returncode in (0, 1), result.stderr.decode("utf-8", "replace")
        seen = {}
        for path in members:
            # The batch numbers the later inputs of one name: name-2.xlsx, ...
            stem = os.path.splitext(os.path.basename(path))[0]
            seen[stem] = seen.get(stem, 0) + 1
            package = os.path.join(target, stem + ("-%d" % seen[stem] if seen[stem] > 1 else "") + ".xlsx")
            if os.path.exists(package):
                packages[path] = (package, code_page)
    return packages


def xlrd_values(book):
    """{sheet name: {(row, col): (kind, value)}} of the cells that hold something."""
    sheets = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                    continue  # an empty text result is a blank cell in our files
                cells[(r, c)] = (cell.ctype, cell.value)
        sheets[sheet.name] = cells
    return sheets

def value_differences(original, ours):
    """What xlrd reads differently from our copy than from the original, as lines."""
    theirs, mine = xlrd_values(original), xlrd_values(ours)
    problems = []
    old = original.biff_version < 50
    unmatched = list(mine)
    for sheet_name, cells in theirs.items():
        # Sheet names are cut to 31 characters; BIFF2 to BIFF4 sheets are named after
        # their file by both readers, so they match by position.
        match = unmatched[0] if old and unmatched else sheet_name[:31] if sheet_name[:31] in unmatched else None
        if match is None:
            problems.append("sheet %r is missing" % sheet_name)
            continue
        unmatched.remove(match)
        for where in sorted(set(cells) | set(mine[match])):
            if cells.get(where) != mine[match].get(where):
                problems.append("%s%s: %r, xlrd reads %r from the original"
                                % (sheet_name, where, mine[match].get(where), cells.get(where)))
    return problems


# The code page a file's 8-bit text is in, where its file does not say (the override
# reads it so; every other file is read in the code page its CODEPAGE names).
CODE_PAGES = {
    # No CODEPAGE record; its fonts use the Cyrillic character set, as LibreOffice sees.
    "edr__Test_git_issue_411.xls": 1251,
}


def file_code_page_for(path):
    """The file code page to read a corpus file with: 0 for the one its CODEPAGE names."""
    return CODE_PAGES.get(os.path.basename(path), 0)


def assert_as_listed(name, problems, listed):
    """No differences, unless the file is listed with the reason; a listed file that now
    matches fails too, so the list never outlives what it explains."""
    if name in listed:
        assert problems, "listed as different but now matches: " + listed[name]
    else:
        assert not problems, "\n".join(problems[:20])


# One soffice run converts at most 247 files and then stops without a word, so files go
# in runs of this many.
LIBREOFFICE_RUN = 200
LIBREOFFICE_CSV = "csv:Text - txt - csv (StarCalc):44,34,76"


def libreoffice_csv(files, out, profile, csv_filter=LIBREOFFICE_CSV):
    """LibreOffice's CSV of each of `files` (of its first sheet), made in the folder `out`
    with its user profile in the folder `profile`, through the filter `csv_filter`:
    {file: bytes, or None where it made none}. Outputs are named after the inputs, so their
    names must differ."""
    files = [str(f) for f in files]
    for start in range(0, len(files), LIBREOFFICE_RUN):
        subprocess.run(["soffice", "-env:UserInstallation=file://" + str(profile), "--headless", "--convert-to",
                        csv_filter, "--outdir", str(out)] + files[start:start + LIBREOFFICE_RUN],
                       capture_output=True, timeout=900, check=True, env=peer_environment())
    texts = {}
    for file in files:
        csv = os.path.join(str(out), os.path.splitext(os.path.basename(file))[0] + ".csv")
        texts[file] = open(csv, "rb").read() if os.path.exists(csv) else None
    return texts


def workbook_stream_record_count(path, record_id):
    """How many records of `record_id` the BIFF8 Workbook stream of the file holds (0 for
    files of other kinds)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        return 0
    try:
        with olefile.OleFileIO(data) as ole:
            stream = ole.openstream("Workbook").read() if ole.exists("Workbook") else b""
    except Exception:
        return 0
    at, count = 0, 0
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        count += rid == record_id
        at += 4 + length
    return count


def libreoffice_xlsx_of(originals, ours, out, tmp_path_factory):
    """One soffice run makes an .xlsx in `out` of each of `ours` and of copies of the corpus
    files `originals` (LibreOffice leaves lock files beside what it opens)."""
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    copies = tmp_path_factory.mktemp("originals")
    for path in originals:
        shutil.copy(path, copies / os.path.basename(path))
    inputs = [str(copies / os.path.basename(p)) for p in originals] + [str(p) for p in ours]
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", str(out)] + inputs, capture_output=True, timeout=600, check=True,
                   env=peer_environment())


def copies_of_files_with_record(record_id, tmp_path_factory, peer_checks, at_least):
    """Our .xls and .xlsx copy of each corpus file whose Workbook stream holds a record of
    `record_id` ({path: {"xls", "xlsx", "records": count}}) and the folder they are in; with
    the peer checks, LibreOffice's .xlsx of each original and each BIFF8 copy there, in
    "libreoffice" (one run)."""
    folder = tmp_path_factory.mktemp("copies-%04x" % record_id)
    made = {}
    for path in corpus_files():
        records = workbook_stream_record_count(path, record_id)
        if not records:
            continue
        stem = folder / ("copy_%d" % len(made))
        made[path] = {"xls": str(stem) + ".xls", "xlsx": str(stem) + ".xlsx", "records": records}
        for target in (made[path]["xls"], made[path]["xlsx"]):
            result = subprocess.run([qvorn_command(), "convert", path, target], capture_output=True)
            assert result.returncode == 0, result.stderr
    assert len(made) >= at_least
    if peer_checks:
        libreoffice_xlsx_of(made, [m["xls"] for m in made.values()], folder / "libreoffice", tmp_path_factory)
    return made, folder
