"""Many workbooks at once with Dask: one partition per file (or per sheet), and
conversions that run on the workers. Works with the local schedulers and unchanged on a
``distributed`` cluster (a ``distributed.Client`` in the session is used by default).

Needs Dask (Debian: python3-dask; python3-distributed for clusters).
"""

import glob as _glob
import os


def _dask():
    try:
        import dask
        import dask.dataframe
    except ImportError as error:
        raise ImportError("qvorn.dask needs Dask (Debian: apt-get install python3-dask)") from error
    return dask


def _paths(paths_or_glob):
    if isinstance(paths_or_glob, (str, os.PathLike)):
        text = os.fspath(paths_or_glob)
        if any(ch in text for ch in "*?["):
            found = sorted(_glob.glob(text, recursive=True))
            if not found:
                raise FileNotFoundError("no files match %s" % text)
            return found
        return [text]
    return [os.fspath(p) for p in paths_or_glob]


def _read_part(part, options, with_path):
    """One partition: the frame of one sheet of one file."""
    from . import _frames, read

    path, sheet_name = part
    book = read(path)
    frame = _frames.frame_of_sheet(book[sheet_name], **options)
    if with_path:
        frame.insert(0, "path", path)
        frame.insert(1, "sheet", book[sheet_name].name)
    return frame


def read_excel(paths_or_glob, sheet_name=0, header=0, names=None, index_col=None, usecols=None, skiprows=None,
               nrows=None, dtype=None, include_path=False):
    """A dask.dataframe over many workbooks: one partition per file, or per sheet.

    paths_or_glob: a list of paths or a glob pattern ("archive/**/*.xls").
    sheet_name: a position or name (one partition per file), a list of them or None
    for every sheet (one partition per sheet; the sheets are read once, to list them).
    The other arguments are qvorn.read_excel's and apply to every partition; every
    partition must come out with the same columns. include_path adds the columns
    "path" and "sheet" in front. The partitions are read on Dask's workers.
    """
    dask = _dask()
    from . import read

    paths = _paths(paths_or_glob)
    if not paths:
        raise ValueError("no workbooks given")
    if sheet_name is None or isinstance(sheet_name, list):
        parts = []
        for path in paths:
            names_in_file = read(path).sheet_names if sheet_name is None else sheet_name
            parts += [(path, s) for s in names_in_file]
    else:
        parts = [(path, sheet_name) for path in paths]
    options = dict(header=header, names=names, index_col=index_col, usecols=usecols, skiprows=skiprows, nrows=nrows,
                   dtype=dtype)
    return dask.dataframe.from_map(_read_part, parts, options=options, with_path=include_path,
                                   label="qvorn-read-excel", enforce_metadata=False)


class ConversionReport:
    """What convert did: ``converted`` maps each input to its output, ``failed`` each
    input that could not be converted to the reason; ``ok`` is True when nothing failed.
    ``warnings`` maps each converted input whose output does not carry all it holds to
    the warnings saying what (as Book.save issues them)."""

    def __init__(self, converted, failed, warnings=None):
        self.converted = converted
        self.failed = failed
        self.warnings = warnings or {}

    @property
    def ok(self):
        return not self.failed

    def __repr__(self):
        return "<ConversionReport: %d converted, %d failed>" % (len(self.converted), len(self.failed))


def _convert_one(path, target):
    from . import ReadError, read

    try:
        # The warnings come back with the result: a worker's own warnings reach no one.
        return path, target, None, read(path)._save_quietly(target)
    except (OSError, ValueError) as error:
        kind = "ReadError" if isinstance(error, ReadError) else type(error).__name__
        return path, target, "%s: %s" % (kind, error), []


def convert(paths, out_dir, to="xls"):
    """Converts workbooks to .xls (BIFF8) or .xml (SpreadsheetML) in out_dir, on Dask's
    workers, and answers a ConversionReport. Outputs keep the inputs' base names; a
    name used twice fails the later input instead of overwriting."""
    dask = _dask()
    if to not in ("xls", "xml"):
        raise ValueError("to is 'xls' or 'xml'")
    os.makedirs(out_dir, exist_ok=True)
    tasks, failed, targets = [], {}, set()
    for path in _paths(paths):
        target = os.path.join(os.fspath(out_dir), os.path.splitext(os.path.basename(path))[0] + "." + to)
        if target in targets:
            failed[path] = "another input is also converted to %s" % target
            continue
        targets.add(target)
        tasks.append(dask.delayed(_convert_one, pure=False)(path, target))
    converted, warned = {}, {}
    for path, target, reason, warnings in dask.compute(*tasks):
        if reason is None:
            converted[path] = target
            if warnings:
                warned[path] = warnings
        else:
            failed[path] = reason
    return ConversionReport(converted, failed, warned)
