"""DataFrames and arrays from sheets, and DataFrames written as workbooks.

pandas and NumPy are optional: importing qvorn never needs them, and the functions
here say so when they are missing.
"""



def _numpy():
    try:
        import numpy
    except ImportError as error:
        raise ImportError("this qvorn function needs NumPy (Debian: apt-get install python3-numpy)") from error
    return numpy


def _pandas():
    try:
        import pandas
    except ImportError as error:
        raise ImportError("this qvorn function needs pandas (Debian: apt-get install python3-pandas)") from error
    return pandas


def to_numpy(sheet, dtype="float64"):
    """The sheet's values as a 2-D NumPy array of nrows x ncols.

    dtype "float64" (the default): numbers (dates as their serial numbers), NaN for
    every other cell. dtype object: the values as Sheet.values() gives them.
    """
    np = _numpy()
    if np.dtype(dtype) == np.dtype(object):
        rows = sheet.values()
        array = np.empty((len(rows), len(rows[0]) if rows else 0), dtype=object)
        for r, row in enumerate(rows):
            array[r, :] = row
        return array
    nrows, ncols, data = sheet._float_grid()
    array = np.frombuffer(data, dtype=np.float64).reshape(nrows, ncols).copy()
    return array if np.dtype(dtype) == np.float64 else array.astype(dtype)


def _rows_needed(header, index_col, skiprows, nrows, available):
    """How many of the sheet's rows give the header and `nrows` data rows (None for all),
    counted as pandas' Excel reader counts them; a skiprows function is asked about no
    row past the sheet's."""
    from pandas.api.types import is_integer, is_list_like

    if nrows is None:
        return None
    if header is None:
        header_rows = 1
    elif is_integer(header):
        header_rows = 1 + header
    else:
        header_rows = 1 + header[-1]
    if is_list_like(header) and index_col is not None and len(header) > 1:
        header_rows += 1
    if skiprows is None:
        return header_rows + nrows
    if is_integer(skiprows):
        return header_rows + nrows + skiprows
    if is_list_like(skiprows) or callable(skiprows):
        skip = skiprows if callable(skiprows) else skiprows.__contains__
        at, used = 0, 0
        while used < header_rows + nrows and at < available:
            if not skip(at):
                used += 1
            at += 1
        return at
    return None


def _parse_sheet(sheet, header, names, index_col, usecols, options, texts, convert_float):
    """One sheet as pandas' read_excel makes its DataFrame (BaseExcelReader.parse)."""
    pd = _pandas()
    from pandas.api.types import is_list_like
    from pandas.errors import EmptyDataError
    from pandas.io.excel._util import fill_mi_header, maybe_convert_usecols, pop_header_name
    from ._sheet_parser import SheetRows, text_parser

    available = sheet.nrows
    needed = _rows_needed(header, index_col, options.get("skiprows"), options.get("nrows"), available)
    data = SheetRows(sheet, available if needed is None else min(available, needed), texts, convert_float)
    usecols = maybe_convert_usecols(usecols)
    if not data:
        return pd.DataFrame()

    is_list_header = is_list_like(header)
    if is_list_header and len(header) == 1:
        header, is_list_header = header[0], False
    # The forward fills of MultiIndex headers and index columns change rows in place.
    header_names = None
    if header is not None and is_list_like(header):
        header_names = []
        control_row = [True] * len(data[0])
        for row in header:
            if isinstance(options.get("skiprows"), int):
                row += options["skiprows"]
            if row > len(data) - 1:
                raise ValueError("header index %d exceeds maximum index %d of data." % (row, len(data) - 1))
            data[row], control_row = fill_mi_header(data[row], control_row)
            if index_col is not None:
                header_name, _ = pop_header_name(data[row], index_col)
                header_names.append(header_name)

    has_index_names = False
    if is_list_header and index_col is not None:
        index_cols = [index_col] if isinstance(index_col, int) else index_col
        if len(header) < len(data):
            potential = [x for i, x in enumerate(data[len(header)]) if not control_row[i] and i not in index_cols]
            has_index_names = all(x == "" or x is None for x in potential)

    if is_list_like(index_col):
        offset = 0 if header is None else 1 + header if isinstance(header, int) else 1 + max(header)
        if has_index_names:
            offset += 1
        if offset < len(data):
            data.by_rows = True
            data[0:len(data)]  # every row made in one walk, as every row is visited
            for col in index_col:
                last = data[offset][col]
                for row in range(offset + 1, len(data)):
                    if data[row][col] == "" or data[row][col] is None:
                        data[row][col] = last
                    else:
                        last = data[row][col]

    try:
        parser = text_parser(data, names=names, header=header, index_col=index_col, has_index_names=has_index_names,
                             usecols=usecols, skip_blank_lines=False, **options)
        frame = parser.read(nrows=options.get("nrows"))
        if header_names and isinstance(frame, pd.DataFrame):
            frame.columns = frame.columns.set_names(header_names)
        return frame
    except EmptyDataError:
        return pd.DataFrame()


def _sheet_of(sheets, key):
    """The sheet read_excel's key names among xlrd_sheets: a name, or a position as a
    list index."""
    names = [name for name, _ in sheets]
    if isinstance(key, str):
        if key not in names:
            raise ValueError("Worksheet named '%s' not found" % key)
        return sheets[names.index(key)][1]
    if key >= len(names):
        raise ValueError("Worksheet index %s is invalid, %d worksheets found" % (key, len(names)))
    return sheets[key][1]


def frame_of_sheet(sheet, header=0, names=None, index_col=None, usecols=None, texts=None, convert_float=None,
                   **options):
    """One sheet as a DataFrame, with the meaning pandas.read_excel gives the arguments.
    `texts` (Book._text_objects()) gives the call str objects of its own; without it the
    sheets share the book's (made while the file was read)."""
    from pandas.io.common import validate_header_arg
    from pandas.io.parsers.readers import validate_integer

    validate_header_arg(header)
    validate_integer("nrows", options.get("nrows"))
    return _parse_sheet(sheet, header, names, index_col, usecols, options, texts,
                        True if convert_float is None else convert_float)


def _read_book(io, password):
    """The Book of a path, or of the bytes of a file object or a bytes value (through a
    temporary file: the reader reads files)."""
    from . import read

    options = {} if password is None else {"password": password}
    if hasattr(io, "read"):
        io = io.read()
    if not isinstance(io, (bytes, bytearray, memoryview)):
        return read(io, **options)
    import os
    import tempfile

    handle, path = tempfile.mkstemp(suffix=".xls")
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(io)
        return read(path, **options)
    finally:
        os.unlink(path)


def read_excel(io, sheet_name=0, header=0, names=None, index_col=None, usecols=None, squeeze=None, dtype=None,
               engine=None, converters=None, true_values=None, false_values=None, skiprows=None, nrows=None,
               na_values=None, keep_default_na=True, na_filter=True, verbose=False, parse_dates=False,
               date_parser=None, thousands=None, decimal=".", comment=None, skipfooter=0, convert_float=None,
               mangle_dupe_cols=True, storage_options=None, password=None):
    """Reads sheets of a workbook into pandas DataFrames: pandas.read_excel for .xls.

    The arguments mean what they mean in pandas.read_excel (pandas 1.5), and the
    DataFrames are the ones pandas makes reading the file through xlrd: the same
    values, dtypes, index and columns, or the same exception. sheet_name: a position or
    a name answers one DataFrame; a list of them, or None for every sheet, a dict.
    password opens an encrypted workbook (pandas cannot). engine and storage_options
    are accepted and not used.
    """
    import warnings

    _pandas()
    if convert_float is not None:
        warnings.warn("convert_float is deprecated and will be removed in a future version.", FutureWarning,
                      stacklevel=2)
    book = _read_book(io, password)
    from ._sheet_names import xlrd_sheets

    sheets = xlrd_sheets(book)
    if isinstance(sheet_name, list):
        keys, as_dict = sheet_name, True
    elif sheet_name is None:
        keys, as_dict = [name for name, _ in sheets], True
    else:
        keys, as_dict = [sheet_name], False
    keys = list(dict.fromkeys(keys))
    # The sheets share the book's str of each shared string (made while the file was read).
    options = dict(header=header, names=names, index_col=index_col, usecols=usecols, squeeze=squeeze, dtype=dtype,
                   converters=converters, true_values=true_values, false_values=false_values, skiprows=skiprows,
                   nrows=nrows, na_values=na_values, keep_default_na=keep_default_na, na_filter=na_filter,
                   verbose=verbose, parse_dates=parse_dates, date_parser=date_parser, thousands=thousands,
                   decimal=decimal, comment=comment, skipfooter=skipfooter, convert_float=convert_float,
                   mangle_dupe_cols=mangle_dupe_cols)
    from pandas.io.common import validate_header_arg
    from pandas.io.parsers.readers import validate_integer

    validate_header_arg(header)
    validate_integer("nrows", nrows)
    frames = {}
    for key in keys:
        sheet = _sheet_of(sheets, key)
        try:
            frames[key] = frame_of_sheet(sheet, **options)
        except Exception as error:
            if error.args and isinstance(error.args[0], str):
                error.args = ("%s (sheet: %s)" % (error.args[0], key),) + error.args[1:]
            raise
    return frames if as_dict else frames[keys[0]]


def _column_values(series, pd):
    """A Series as a list of plain values: missing values as None, timestamps as datetime."""
    if pd.api.types.is_datetime64_any_dtype(series.dtype):
        if getattr(series.dt, "tz", None) is not None:
            series = series.dt.tz_localize(None)
        return [None if pd.isna(v) else v.to_pydatetime() for v in series]
    values = series.astype(object).where(series.notna(), None).tolist()
    return [v.to_pydatetime() if isinstance(v, pd.Timestamp) else (v.item() if hasattr(v, "item") else v)
            for v in values]


def write_excel(frames, path, sheet_name="Sheet1", index=True, header=True):
    """Writes DataFrames as a workbook (.xls, .xlsx, or .xml for SpreadsheetML).

    frames: one DataFrame (written to the sheet sheet_name) or a dict of them by sheet
    name. As pandas writes them: the index in the first columns (index=False leaves it
    out) under its name, the column names in a bold first row (header=False leaves it
    out), missing values as empty cells, timestamps as dates.
    """
    pd = _pandas()
    from . import Book, Style

    if isinstance(frames, pd.DataFrame):
        frames = {sheet_name: frames}
    book = Book()
    heading = Style(bold=True, border="thin", align="center")
    for name, frame in frames.items():
        sheet = book.add_sheet(str(name))
        columns = []
        if index:
            index_frame = frame.index.to_frame(index=False)
            columns += [(n, index_frame[c]) for n, c in zip(frame.index.names, index_frame.columns)]
        columns += [(c, frame.iloc[:, i]) for i, c in enumerate(frame.columns)]
        first = 0
        if header:
            for col, (label, _) in enumerate(columns):
                if index and col < frame.index.nlevels:
                    if label is not None:
                        sheet.write(0, col, str(label), heading)
                else:
                    sheet.write(0, col, label if isinstance(label, (int, float, str)) else str(label), heading)
            first = 1
        values = [_column_values(series, pd) for _, series in columns]
        sheet.write_rows(list(zip(*values)), first_row=first)
    book.save(path)
