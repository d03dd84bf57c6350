"""The package the Python way: signatures inspect can read and that agree with the
stubs, public names in tracebacks, python -m qvorn as the command, and the errors of a
save that cannot be written."""

import ast
import inspect
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

import pytest

import qvorn
from corpus import qvorn_command

STUBS = os.path.join(os.path.dirname(qvorn.__file__), "__init__.pyi")
SAMPLE = os.path.join(os.environ.get("QVORN_CORPUS", ""), "biff8", "freexl__oocalc_simple97.xls")


def stub_parameters():
    """{qualified name: [parameter names]} of the functions and methods in the stubs."""
    tree = ast.parse(open(STUBS, encoding="utf-8").read())
    found = {}

    def visit(body, prefix):
        for node in body:
            if isinstance(node, ast.ClassDef):
                visit(node.body, node.name + ".")
            elif isinstance(node, ast.FunctionDef) and not any(
                    isinstance(d, ast.Name) and d.id in ("property", "overload") for d in node.decorator_list):
                args = node.args
                found[prefix + node.name] = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs] + \
                    [a.arg for a in (args.vararg, args.kwarg) if a is not None]
    visit(tree.body, "")
    return found


def public_callable(name):
    owner, _, member = name.rpartition(".")
    value = getattr(getattr(qvorn, owner) if owner else qvorn, member, None)
    return value


@pytest.mark.parametrize("name", sorted(n for n in stub_parameters() if not n.split(".")[-1].startswith("__")
                                        or n.endswith("__init__")))
def test_signatures_are_readable_and_match_the_stubs(name):
    value = public_callable(name)
    if value is None or name.startswith(("Dispatch.", "Variant.", "AutomationError.")):
        pytest.skip("not a function of the package's own")  # (the proxies answer any member)
    if name.endswith(".__init__"):
        value = getattr(qvorn, name.split(".")[0])
    signature = inspect.signature(value)
    want = [p for p in stub_parameters()[name] if p != "self" or not name.endswith("__init__")]
    got = list(signature.parameters)
    assert got == want, name


def test_tracebacks_show_public_names(tmp_path):
    for call, shown in [(lambda: qvorn.read(str(tmp_path / "missing.xls")), "qvorn.ReadError: [Errno 2]"),
                        (lambda: qvorn.CellError("#NOPE"), "ValueError"),
                        (lambda: qvorn.read(__file__), "ValueError")]:
        with pytest.raises(Exception) as caught:
            call()
        text = "".join(traceback.format_exception_only(caught.type, caught.value))
        assert text.startswith(shown) and "_values" not in text and "_native" not in text, text
    with pytest.raises(FileNotFoundError) as caught:
        qvorn.read(str(tmp_path / "missing.xls"))
    assert isinstance(caught.value, qvorn.ReadError)
    assert "_native" not in repr(qvorn.Book) and "_native" not in repr(qvorn.Book().add_sheet("S"))
    for function in (qvorn.read, qvorn.Book.save, qvorn.Sheet.values):
        assert function.__module__ == "qvorn" and function.__doc__


def test_python_dash_m_qvorn_is_the_command():
    env = dict(os.environ, QVORN_ACP="65001")
    ours = subprocess.run([sys.executable, "-m", "qvorn", "info", SAMPLE], capture_output=True, env=env, timeout=60)
    theirs = subprocess.run([qvorn_command(), "info", SAMPLE], capture_output=True, env=env, timeout=60)
    assert ours.returncode == theirs.returncode == 0 and ours.stdout == theirs.stdout and b"BIFF8" in ours.stdout
    failed = subprocess.run([sys.executable, "-m", "qvorn", "info", "missing.xls"], capture_output=True, env=env,
                            timeout=60)
    assert failed.returncode == 1 and b"missing.xls" in failed.stderr
    usage = subprocess.run([sys.executable, "-m", "qvorn", "--nope"], capture_output=True, env=env, timeout=60)
    assert usage.returncode == 2


SAVE_SCRIPT = """
import sys
import qvorn
book = qvorn.Book()
book.add_sheet("S").append([1.0, "a"])
for ext in ("xls", "xlsx", "xml"):
    try:
        book.save(sys.argv[1] + "/book." + ext)
        print(ext, "saved")
    except PermissionError as error:
        print(ext, "PermissionError", error.errno, error.filename == sys.argv[1] + "/book." + ext)
    except OSError as error:
        print(ext, type(error).__name__, error.errno)
"""


def test_saving_into_a_read_only_folder_raises_permission_error():
    folder = tempfile.mkdtemp(prefix="qvorn-read-only-")
    try:
        os.chmod(folder, 0o555)
        command = [sys.executable, "-c", SAVE_SCRIPT, folder]
        if os.geteuid() == 0:
            # (root writes into any folder: the save runs as nobody)
            if not shutil.which("setpriv"):
                pytest.skip("running as root without setpriv")
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        result = subprocess.run(command, capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(qvorn.__file__))))
        assert result.returncode == 0, result.stderr
        assert result.stdout.split("\n")[:3] == ["%s PermissionError 13 True" % ext for ext in ("xls", "xlsx", "xml")]
        assert os.listdir(folder) == []
    finally:
        os.chmod(folder, 0o755)
        shutil.rmtree(folder)
