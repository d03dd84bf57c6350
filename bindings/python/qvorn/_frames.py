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


def _column_index(letters):
    index = 0
    for ch in letters.upper():
        if not "A" <= ch <= "Z":
            raise ValueError("not a column name: %r" % letters)
        index = index * 26 + ord(ch) - ord("A") + 1
    return index - 1


def _letter_columns(text):
    """'A:C,E' as [0, 1, 2, 4]."""
    import re  # (here: importing qvorn should not pay for it)

    cols = []
    for part in text.replace(" ", "").split(","):
        if not part:
            continue
        match = re.fullmatch(r"([A-Za-z]+)(?::([A-Za-z]+))?", part)
        if not match:
            raise ValueError("usecols: not a column range: %r" % part)
        first = _column_index(match.group(1))
        last = _column_index(match.group(2)) if match.group(2) else first
        cols.extend(range(first, last + 1))
    return sorted(set(cols))


def _header_label(value, position):
    if value is None:
        return "Unnamed: %d" % position
    if isinstance(value, float) and value.is_integer():
        return int(value)
    return value


def _mangle(names):
    """Duplicate column names as pandas makes them distinct: 'a', 'a.1', 'a.2'."""
    seen = {}
    out = []
    for name in names:
        if name in seen:
            seen[name] += 1
            candidate = "%s.%d" % (name, seen[name])
            while candidate in seen:
                seen[name] += 1
                candidate = "%s.%d" % (name, seen[name])
            seen[candidate] = 0
            out.append(candidate)
        else:
            seen[name] = 0
            out.append(name)
    return out


def _object_column(values, np, pd):
    present = [v for v in values if v is not None]
    if present and len(present) == len(values) and all(type(v) is bool for v in present):
        return np.array(values, dtype=bool)
    if present and all(hasattr(v, "year") and hasattr(v, "hour") for v in present):
        return pd.to_datetime(pd.Series(values, dtype=object)).to_numpy()
    array = np.empty(len(values), dtype=object)
    array[:] = [np.nan if v is None else v for v in values]
    return array


def frame_of_sheet(sheet, header=0, names=None, index_col=None, usecols=None, skiprows=None, nrows=None,
                   dtype=None, texts=None):
    """One sheet as a DataFrame, with the meaning pandas.read_excel gives the arguments.
    `texts` (Book._text_objects()) lets the sheets of one call share their str objects."""
    np = _numpy()
    pd = _pandas()
    total_rows, total_cols = sheet.nrows, sheet.ncols

    if skiprows is None:
        kept = list(range(total_rows))
    elif callable(skiprows):
        kept = [r for r in range(total_rows) if not skiprows(r)]
    elif isinstance(skiprows, int):
        kept = list(range(skiprows, total_rows))
    else:
        skipped = set(skiprows)
        kept = [r for r in range(total_rows) if r not in skipped]

    if isinstance(header, (list, tuple)):
        raise NotImplementedError("header as a list of rows (a MultiIndex) is not supported; give one row")
    if header is not None and header >= len(kept):
        raise ValueError("header row %d lies past the sheet's %d rows" % (header, len(kept)))
    header_values = None
    if header is not None:
        header_row = kept[header]
        header_values = sheet._rows(header_row, header_row + 1)[0] if total_cols else []
        data_rows = kept[header + 1:]
    else:
        data_rows = kept

    all_cols = list(range(total_cols))
    if header_values is not None:
        labels = _mangle([_header_label(v, i) for i, v in enumerate(header_values)])
    else:
        labels = list(all_cols)
    if names is not None:
        names = list(names)
        labels = names + labels[len(names):] if header is not None or len(names) >= total_cols else names

    if usecols is None:
        cols = all_cols
    elif isinstance(usecols, str):
        cols = [c for c in _letter_columns(usecols) if c < total_cols]
    elif callable(usecols):
        cols = [c for c in all_cols if usecols(labels[c] if c < len(labels) else c)]
    else:
        chosen = list(usecols)
        if all(isinstance(c, int) for c in chosen):
            cols = sorted(c for c in set(chosen) if c < total_cols)
        else:
            missing = [c for c in chosen if c not in labels]
            if missing:
                raise ValueError("usecols do not match columns, columns expected but not found: %s" % missing)
            cols = [c for c in all_cols if labels[c] in set(chosen)]
    if names is not None and header is None and len(names) == len(cols):
        labels = {c: n for c, n in zip(cols, names)}
    else:
        labels = {c: labels[c] for c in cols}

    # The data rows: one contiguous read, then the rows kept.
    if data_rows:
        first, last = data_rows[0], data_rows[-1] + 1
        columns = sheet._columns(first, last, cols, "pandas", texts)
        take = None if len(data_rows) == last - first else np.array(data_rows) - first
    else:
        columns, take = [("f", b"", False) for _ in cols], None

    arrays = []
    for kind, payload, _ in columns:
        if kind == "f":
            array = np.frombuffer(payload, dtype=np.float64)
        else:
            array = _object_column(payload, np, pd)
        arrays.append(array if take is None else array[take])

    # Rows with nothing in any chosen column are left out, as pandas skips blank lines.
    if arrays and len(arrays[0]):
        blank = np.ones(len(arrays[0]), dtype=bool)
        for array in arrays:
            blank &= pd.isna(array) if array.dtype == object else (np.isnan(array) if array.dtype.kind == "f"
                                                                   else np.zeros(len(array), bool))
        if blank.any():
            arrays = [array[~blank] for array in arrays]
    if nrows is not None:
        arrays = [array[:nrows] for array in arrays]

    data = {}
    for position, (col, array) in enumerate(zip(cols, arrays)):
        if array.dtype == np.float64 and len(array) and not np.isnan(array).any() and \
                np.all(array == np.trunc(array)) and np.all(np.abs(array) < 2 ** 63):
            array = array.astype(np.int64)
        elif array.dtype == np.float64:
            array = array.copy()
        data[position] = array
    frame = pd.DataFrame(data)
    frame.columns = [labels[c] for c in cols]
    if dtype is not None:
        frame = frame.astype(dtype)
    if index_col is not None:
        keys = index_col if isinstance(index_col, (list, tuple)) else [index_col]
        keys = [frame.columns[k] if isinstance(k, int) else k for k in keys]
        frame = frame.set_index(keys)
        if header is None:
            frame.index.names = [None] * len(keys)
    return frame


def read_excel(path, sheet_name=0, header=0, names=None, index_col=None, usecols=None, skiprows=None, nrows=None,
               dtype=None):
    """Reads sheets of a workbook into pandas DataFrames, as pandas.read_excel does.

    sheet_name: a position or a name answers one DataFrame; a list of them, or None
    for every sheet, answers a dict keyed the same way (by name for None).
    header: the row (after skiprows) holding the column names, or None.
    names: the column names to use. index_col: the column(s) that become the index.
    usecols: column letters ("A:C,E"), a list of positions or of names, or a function
    of the name. skiprows: a count of leading rows, a list of row numbers, or a
    function of the row number. nrows: how many data rows to read. dtype: a type, or
    a dict of them by column. Rows with no value in any chosen column are left out.
    Dates read as datetime64 (datetime.time for times of day).
    """
    from . import read

    _pandas()
    book = read(path)
    # The sheets share one str per shared string, as the book does not change meanwhile.
    options = dict(header=header, names=names, index_col=index_col, usecols=usecols, skiprows=skiprows, nrows=nrows,
                   dtype=dtype, texts=book._text_objects())
    if sheet_name is None:
        return {sheet.name: frame_of_sheet(sheet, **options) for sheet in book.sheets}
    if isinstance(sheet_name, list):
        return {key: frame_of_sheet(book[key], **options) for key in sheet_name}
    return frame_of_sheet(book[sheet_name], **options)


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
