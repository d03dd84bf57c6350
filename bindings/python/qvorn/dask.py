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
    Its repr names every failed input with the reason. ``warnings`` maps each converted
    input whose output does not carry all it holds to the warnings saying what (as
    Book.save issues them)."""

    def __init__(self, converted, failed, warnings=None):
        self.converted = converted
        self.failed = failed
        self.warnings = warnings or {}

    @property
    def ok(self):
        return not self.failed

    def __repr__(self):
        head = "<ConversionReport: %d converted, %d failed" % (len(self.converted), len(self.failed))
        if not self.failed:
            return head + ">"
        return head + "\n" + "\n".join("  %s: %s" % item for item in sorted(self.failed.items())) + ">"


_FORMATS = ("xls", "xlsx", "xml", "csv")


def _is_workbook_name(path):
    return path.lower().endswith(".xls")


def _glob_base(pattern):
    """The folder a glob pattern's wildcards start below."""
    parts = []
    for part in pattern.replace(os.sep, "/").split("/"):
        if any(ch in part for ch in "*?["):
            break
        parts.append(part)
    return "/".join(parts) or "."


def plan(paths, out_dir, to):
    """[(input, output)] as the qvorn command plans a batch: a file given by itself goes
    to out_dir under its own name; a folder's files (every .xls below it) and a glob's
    keep their folders below out_dir, relative to the folder (or to the glob's fixed
    start); a second input that would get the same output is numbered name-2, name-3."""
    items, outputs = [], set()

    def add(path, relative):
        stem = os.path.splitext(relative)[0]
        output = os.path.join(out_dir, stem + "." + to)
        n = 2
        while output in outputs:
            output = os.path.join(out_dir, "%s-%d.%s" % (stem, n, to))
            n += 1
        outputs.add(output)
        items.append((path, output))

    def add_below(base, files):
        # (in the command's order: by path, folder by folder)
        for path in sorted(files, key=lambda p: os.path.normpath(p).split(os.sep)):
            relative = os.path.relpath(path, base)
            add(path, os.path.basename(path) if relative.startswith("..") else relative)

    if isinstance(paths, (str, os.PathLike)):
        text = os.fspath(paths)
        if any(ch in text for ch in "*?["):
            found = [p for p in _glob.glob(text, recursive=True) if os.path.isfile(p)]
            if not found:
                raise FileNotFoundError("no files match %s" % text)
            add_below(_glob_base(text), found)
            return items
        paths = [text]
    for path in map(os.fspath, paths):
        if os.path.isdir(path):
            add_below(path, [os.path.join(folder, name) for folder, _, names in os.walk(path)
                             for name in names if _is_workbook_name(name)])
        else:
            add(path, os.path.basename(path))
    return items


def _write_csv(book, target):
    # As the command writes CSV: a file for each sheet, named after the target and the
    # sheet (book.csv gives book.Sheet1.csv, ...), each replacing the old one once whole.
    if not book.sheets:
        raise ValueError("the workbook has no sheets")
    import tempfile

    stem = target[:-len(".csv")] if target.endswith(".csv") else target
    folder = os.path.dirname(target) or "."
    for index, name in enumerate(book._csv_file_names(stem, book.sheet_names)):
        handle, temporary = tempfile.mkstemp(dir=folder, prefix=".qvorn-")
        try:
            with os.fdopen(handle, "wb") as f:
                f.write(book._sheet_csv(index))
            os.replace(temporary, name)
        except BaseException:
            os.unlink(temporary)
            raise


def _convert_one(path, target):
    from . import ReadError, read

    try:
        os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
        book = read(path)
        if target.endswith(".csv"):
            _write_csv(book, target)
            return path, target, None, []
        # The warnings come back with the result: a worker's own warnings reach no one.
        return path, target, None, book._save_quietly(target)
    except (OSError, ValueError) as error:
        kind = "ReadError" if isinstance(error, ReadError) else type(error).__name__
        return path, target, "%s: %s" % (kind, error), []


def convert(paths, out_dir, to="xls", progress=False):
    """Converts workbooks to .xls (BIFF8), .xlsx, .xml (SpreadsheetML) or .csv (a file for each
    sheet) in out_dir, one Dask task per file, and answers a ConversionReport.

    paths: files, folders (every .xls below them) or a glob pattern; outputs are named as
    the qvorn command names them: a folder's files keep their folders below out_dir, a
    name given twice is numbered (name-2). progress=True shows Dask's progress bar
    (distributed's on a cluster); the tasks are named "qvorn-convert-..." for the
    dashboard and the diagnostics, anew for each call."""
    dask = _dask()
    if to not in _FORMATS:
        raise ValueError("to is one of %s" % ", ".join(repr(f) for f in _FORMATS))
    out_dir = os.fspath(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    # Keys of their own for each call (Dask's "name-token" form, shown as qvorn-convert):
    # a cluster still holding an earlier call's result under the same key would answer it
    # without converting.
    import uuid

    run = uuid.uuid4().hex
    tasks = [dask.delayed(_convert_one, pure=False)(path, target, dask_key_name="qvorn-convert-%s-%d" % (run, n))
             for n, (path, target) in enumerate(plan(paths, out_dir, to))]
    converted, failed, warned = {}, {}, {}
    for path, target, reason, warnings in _compute(dask, tasks, progress):
        if reason is None:
            converted[path] = target
            if warnings:
                warned[path] = warnings
        else:
            failed[path] = reason
    return ConversionReport(converted, failed, warned)


def _compute(dask, tasks, progress):
    if not progress:
        return dask.compute(*tasks)
    try:
        from distributed import get_client, progress as cluster_progress
        client = get_client()
    except (ImportError, ValueError):
        from dask.diagnostics import ProgressBar
        with ProgressBar():
            return dask.compute(*tasks)
    futures = client.compute(tasks)
    cluster_progress(futures)
    return client.gather(futures)
