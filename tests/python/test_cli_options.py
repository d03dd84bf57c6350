"""The command line as a newcomer meets it: every subcommand's --help lists its options,
a wrong option or value is named, info and dump take several files, -q quiets a batch,
write failures read the same for every output format, and a package without its compiled
part says so."""

import glob
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

import pytest

from corpus import corpus_files, peer_environment, qvorn_command, run_qvorn, run_qvorn_on_a_terminal


def corpus_file(name):
    return next(p for p in corpus_files() if os.path.basename(p) == name)


READING = ["--codepage N", "--password-file FILE", "--password TEXT"]
HELP = {
    "info": READING,
    "dump": ["--all", "--csv", "--sheet NAME|INDEX", "--formulas", "--raw"] + READING,
    "convert": ["--to FORMAT", "--sheet NAME|INDEX", "--all-sheets", "--raw", "-j, --jobs N", "--out DIR",
                "-q, --quiet", "--encrypt-password-file FILE"] + READING,
    "xml": ["-o, --output OUT", "-j, --jobs N", "--out DIR", "-q, --quiet"] + READING,
    "typelib": ["--json", "--markdown"],
}


@pytest.mark.parametrize("command", sorted(HELP))
def test_help_lists_every_option_on_a_line_of_its_own(command):
    result = run_qvorn([command, "--help"])
    assert result.returncode == 0 and result.stdout.startswith(b"Usage: qvorn " + command.encode())
    lines = result.stdout.decode().splitlines()
    for option in HELP[command]:
        described = [line for line in lines if line.startswith("  " + option + " ")]
        assert len(described) == 1 and len(described[0].split(None, len(option.split()))) > len(option.split()), \
            (option, lines)
    assert run_qvorn([command, "x", "--help"]).stdout == result.stdout  # wherever it stands
    assert run_qvorn(["help", command]).stdout == result.stdout


def test_jobs_say_what_they_count():
    text = run_qvorn(["convert", "--help"]).stdout.decode()
    jobs = next(line for line in text.splitlines() if line.startswith("  -j, --jobs N"))
    assert "threads" in jobs and "processes" in jobs


@pytest.mark.parametrize("args, named", [
    (["dump", "--cvs", "a.xls"], b"unknown option --cvs"),
    (["info", "--all", "a.xls"], b"unknown option --all"),
    (["dump", "--sheet"], b"--sheet needs a value (NAME|INDEX)"),
    (["dump", "--all=yes", "a.xls"], b"--all takes no value"),
    (["dump", "--formulas", "a.xls"], b"--formulas goes with --csv"),
    (["dump", "--csv", "a.xls", "b.xls"], b"--csv takes one FILE"),
    (["dump"], b"no FILE given"),
    (["convert", "-j", "x", "a.xls", "b.xls"], b"-j needs a whole number from 1 to 1024, not 'x'"),
    (["convert", "-j", "0", "--out", "d", "a.xls"], b"-j needs a whole number from 1 to 256, not '0'"),
    (["convert", "--to", "docx", "a.xls", "b"], b"--to names xls, xlsx, xml or csv, not 'docx'"),
    (["convert", "--sheet", "1", "--sheet", "2", "a.xls", "b.csv"], b"--sheet is given twice"),
    (["convert", "-q", "a.xls", "b.xls"], b"--quiet goes with --out"),
    (["convert", "--out", "d"], b"--out DIR needs the files or folders"),
    (["dump", "--codepage", "77", "a.xls"], b"not '77'"),
    (["typelib", "--xml"], b"unknown option --xml"),
    (["typelib", "--json", "--markdown"], b"--json and --markdown exclude each other"),
    (["about", "now"], b"takes no arguments, not 'now'"),
    (["register", "--force"], b"takes no arguments, not '--force'"),
])
def test_a_wrong_option_or_value_is_named(args, named):
    result = run_qvorn(args)
    assert result.returncode == 2 and result.stdout == b""
    assert result.stderr.count(b"\n") == 1 and named in result.stderr, result.stderr


def test_info_of_several_files_goes_on_past_a_failure(tmp_path):
    first, second = corpus_file("freexl__simple2003_21.xls"), corpus_file("freexl__testbool.xls")
    result = run_qvorn(["info", first, str(tmp_path / "missing.xls"), second])
    assert result.returncode == 1 and result.stderr.count(b"\n") == 1 and b"missing.xls: no such file" in result.stderr
    alone = [run_qvorn(["info", p]).stdout for p in (first, second)]
    assert result.stdout == alone[0] + b"\n" + alone[1]


def test_dump_of_several_files_is_json_lines():
    paths = [corpus_file("freexl__simple2003_21.xls"), corpus_file("deb-python3-xlrd__namesdemo.xls")]
    for extra in ([], ["--all"]):
        result = run_qvorn(["dump"] + extra + paths, 65001)
        assert result.returncode == 0, result.stderr
        lines = result.stdout.decode("utf-8").splitlines()
        assert len(lines) == 2
        for line, path in zip(lines, paths):
            document = json.loads(line)
            alone = json.loads(run_qvorn(["dump"] + extra + [path], 65001).stdout)
            assert document.pop("file") == path and document == alone


def test_dump_names_the_file_format():
    for name, number, words in (("freexl__simple2003_21.xls", 1, "BIFF2"), ("freexl__testbool.xls", 6, "BIFF8")):
        document = json.loads(run_qvorn(["dump", corpus_file(name)]).stdout)
        assert document["file_format"] == number and document["file_format_name"].startswith(words)
    assert b"file_format" in run_qvorn(["dump", "--help"]).stdout


def test_quiet_batch_shows_the_failures_only(tmp_path):
    good = corpus_file("freexl__oocalc_simple97.xls")
    result = run_qvorn(["convert", "-q", "--out", str(tmp_path / "a"), good])
    assert result.returncode == 0 and result.stderr == b"", result.stderr
    result = run_qvorn(["xml", "--quiet", "--out", str(tmp_path / "b"), good, str(tmp_path / "missing.xls")])
    assert result.returncode == 1
    assert result.stderr.decode().splitlines() == ["failed 1 of 2", "  %s: no such file" % (tmp_path / "missing.xls")]


def test_quiet_batch_on_a_terminal_draws_no_bar(tmp_path):
    status, shown = run_qvorn_on_a_terminal(["convert", "-q", "--out", str(tmp_path / "out"),
                                             corpus_file("freexl__oocalc_simple97.xls")])
    assert status == 0 and shown == b"", shown


FORMATS = ["xls", "xlsx", "xml", "csv"]


@pytest.mark.parametrize("extension", FORMATS)
def test_write_failures_read_the_same_for_every_format(tmp_path, extension):
    source = corpus_file("freexl__oocalc_simple97.xls")
    (tmp_path / ("taken." + extension)).mkdir()
    for out, why in ((tmp_path / "no folder" / ("out." + extension), b"no such folder"),
                     (tmp_path / ("taken." + extension), b"is a folder")):
        result = run_qvorn(["convert", source, str(out)])
        assert result.returncode == 1 and result.stderr == b"qvorn: %s: cannot write: %s\n" % (str(out).encode(), why)


def test_permission_denied_reads_the_same_for_every_format():
    # A folder the user may not write, in a place every user can reach, with its own copies
    # of the command and the input (the build tree may lie below a folder only its owner
    # can enter); as root the command runs as nobody.
    folder = tempfile.mkdtemp(prefix="qvorn-denied-", dir="/tmp")
    try:
        os.chmod(folder, 0o755)
        command = shutil.copy(qvorn_command(), os.path.join(folder, "qvorn"))
        source = shutil.copy(corpus_file("freexl__oocalc_simple97.xls"), os.path.join(folder, "in.xls"))
        os.chmod(source, 0o644)
        locked = os.path.join(folder, "locked")
        os.mkdir(locked, 0o555)
        os.chmod(locked, 0o555)
        unprivileged = {"user": 65534, "group": 65534} if os.geteuid() == 0 else {}
        for extension in FORMATS:
            out = os.path.join(locked, "out." + extension)
            result = subprocess.run([command, "convert", source, out], capture_output=True, **unprivileged)
            assert result.returncode == 1 and result.stderr == b"qvorn: %s: cannot write: permission denied\n" % \
                out.encode(), result.stderr
        assert os.listdir(locked) == []
    finally:
        shutil.rmtree(folder)


def test_a_batch_names_a_folder_it_cannot_make_once(tmp_path):
    inputs = tmp_path / "in"
    (inputs / "nested" / "deeper").mkdir(parents=True)
    for where in ("a.xls", "nested/b.xls", "nested/deeper/c.xls"):
        shutil.copy(corpus_file("freexl__oocalc_simple97.xls"), inputs / where)
    (tmp_path / "file").write_text("in the way")
    for args in (["convert", "--to", "csv"], ["xml"]):
        result = run_qvorn(args + ["--out", str(tmp_path / "file" / "out"), str(inputs)])
        assert result.returncode == 1
        lines = result.stderr.decode().splitlines()
        assert lines[0] == "converted 0, failed 3" and len(lines) == 2, lines
        assert lines[1].startswith("  %s: cannot make the folder: " % (tmp_path / "file" / "out"))
        assert lines[1].endswith("(3 files not written)")


def test_a_package_without_its_compiled_part_says_so(tmp_path):
    built = next(p for p in os.environ["PYTHONPATH"].split(os.pathsep) if os.path.isdir(os.path.join(p, "qvorn")))
    package = tmp_path / "qvorn"
    package.mkdir()
    for source in glob.glob(os.path.join(built, "qvorn", "*.py")):
        shutil.copy(source, package)
    env = dict(os.environ, PYTHONPATH=str(tmp_path))
    result = subprocess.run([sys.executable, "-c", "import qvorn"], capture_output=True, env=env)
    assert result.returncode != 0
    assert b"is incomplete: it has no compiled extension (_native)" in result.stderr, result.stderr
    assert b"--target qvorn_python" in result.stderr and b"partially initialized" not in result.stderr
    # One built for another interpreter is named as such.
    (package / "_native.cpython-35m-x86_64-linux-gnu.so").write_bytes(b"")
    result = subprocess.run([sys.executable, "-c", "import qvorn"], capture_output=True, env=env)
    assert b"built for another Python (_native.cpython-35m-x86_64-linux-gnu.so)" in result.stderr, result.stderr


def test_a_pipe_is_written_in_place_or_refused_never_replaced(tmp_path):
    source = corpus_file("freexl__testbool.xls")
    for extension in ("xls", "xlsx"):
        pipe = tmp_path / ("pipe." + extension)
        os.mkfifo(pipe)
        result = run_qvorn(["convert", source, str(pipe)])
        assert result.returncode == 1 and b"cannot write: not a regular file" in result.stderr, result.stderr
        assert stat.S_ISFIFO(os.lstat(pipe).st_mode)
    pipe = tmp_path / "pipe.csv"
    os.mkfifo(pipe)
    reader = subprocess.Popen(["cat", str(pipe)], stdout=subprocess.PIPE, env=peer_environment())
    result = run_qvorn(["convert", source, str(pipe)])
    received = reader.communicate(timeout=60)[0]
    assert result.returncode == 0 and stat.S_ISFIFO(os.lstat(pipe).st_mode)
    assert received == run_qvorn(["dump", "--csv", source]).stdout
    refused = run_qvorn(["convert", "--all-sheets", source, str(pipe)])
    assert refused.returncode == 1 and b"must be a file name" in refused.stderr
    assert sorted(os.listdir(tmp_path)) == ["pipe.csv", "pipe.xls", "pipe.xlsx"]
