"""The qvorn command from Python: ``python -m qvorn ...`` and the ``qvorn`` console
script run the command the package carries (qvorn/_bin/qvorn), with the same arguments,
exit status and output."""

import os
import sys


def command_path():
    """The qvorn command inside the package, or the one QVORN_CLI names."""
    inside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "qvorn")
    if os.access(inside, os.X_OK):
        return inside
    named = os.environ.get("QVORN_CLI")
    if named and os.access(named, os.X_OK):
        return named
    raise FileNotFoundError("the qvorn command is not in this installation (%s); "
                            "install the package with pip, or set QVORN_CLI" % inside)


def main(argv=None):
    """Replaces this process with the command (its exit status is the process's)."""
    args = sys.argv[1:] if argv is None else list(argv)
    try:
        path = command_path()
    except FileNotFoundError as error:
        print("qvorn: %s" % error, file=sys.stderr)
        return 127
    sys.stdout.flush()
    sys.stderr.flush()
    os.execv(path, ["qvorn"] + args)


if __name__ == "__main__":
    sys.exit(main())
