"""pandas' own text parser fed from a sheet: whole columns converted in C++, rows made
only where the parser reads one.

pandas' read_excel hands the cells of a sheet, read one by one through xlrd, to the
Python engine of its text parser, which finds the header, skips rows, picks columns,
infers types, applies NA values, dtype and converters and makes the index. Here the same
parser does all of that, so every argument keeps its pandas meaning; what it is fed
differs. The rows it reads one at a time while it sets up (the header, the first data
rows) are made from the sheet as xlrd and pandas would give them; the data rows come as
column arrays made in bulk, float64 or int64 where they hold numbers alone and the
parser would infer that type anyway.

This leans on the internals of pandas 1.5 (PythonParser, TextFileReader); where they
are missing, pandas' public TextParser gets every row as a list instead (the same
frames, made more slowly).
"""

from collections import defaultdict

import numpy as np
from pandas.api.types import is_extension_array_dtype, pandas_dtype

try:
    from pandas.io.parsers.python_parser import PythonParser
    from pandas.io.parsers.readers import TextFileReader
except ImportError:  # another pandas: see text_parser
    PythonParser = TextFileReader = None

# Beyond this a whole number is no int64, and pandas' inference takes another way.
_INT64_BOUND = 2.0 ** 63


def _object_array(values):
    array = np.empty(len(values), dtype=object)
    array[:] = values
    return array


def _objects_of_numbers(numbers, convert_float):
    """A float64 column (NaN for empty cells) as the object array of pandas' cells."""
    array = numbers.astype(object)
    empty = np.isnan(numbers)
    if convert_float:
        whole = np.isfinite(numbers) & (numbers == np.trunc(numbers))
        small = whole & (np.abs(numbers) < _INT64_BOUND)
        array[small] = list(numbers[small].astype(np.int64).tolist())
        for at in np.flatnonzero(whole & ~small):
            array[at] = int(numbers[at])
    array[empty] = ""
    return array


class SheetRows(list):
    """The first `count` rows of a sheet as pandas' xlrd reader lists them (each ncols
    cells), made when indexed and kept: the parser's own row walks get them, and the
    rows it read stay known by identity."""

    def __init__(self, sheet, count, texts, convert_float):
        super().__init__()
        self.sheet = sheet
        self.count = count
        self.ncols = sheet.ncols
        self.texts = texts
        self.convert_float = convert_float
        self.cells = "pandas" if convert_float else "pandas_floats"
        self.made = {}
        self.row_of = {}
        # Set when the caller changes rows in place (the forward fills of MultiIndex
        # headers and index columns): the parser then reads every row as a list.
        self.by_rows = False

    def __len__(self):
        return self.count

    def __iter__(self):
        return iter(self[0:self.count])

    def __getitem__(self, at):
        if isinstance(at, slice):
            first, last, step = at.indices(self.count)
            if step != 1:
                return [self[i] for i in range(first, last, step)]
            self._make(first, last)
            return [self.made[i] for i in range(first, last)]
        if at < 0:
            at += self.count
        if not 0 <= at < self.count:
            raise IndexError("row index out of range")
        if at not in self.made:
            # The parser reads rows one after another: the next few come in one walk.
            self._make(at, min(self.count, at + 32))
        return self.made[at]

    def __setitem__(self, at, row):
        if at < 0:
            at += self.count
        self.by_rows = True
        self.made[at] = row
        self.row_of[id(row)] = at

    def _make(self, first, last):
        missing = [r for r in range(first, last) if r not in self.made]
        if not missing or not self.ncols:
            for r in missing:
                self.made[r] = []
            return
        low, high = missing[0], missing[-1] + 1
        columns = [list(self._column(kind, payload)) for kind, payload, _ in
                   self.sheet._columns(low, high, list(range(self.ncols)), "pandas", self.texts, self.cells)]
        for r in missing:
            row = [column[r - low] for column in columns]
            self.made[r] = row
            self.row_of[id(row)] = r

    def _column(self, kind, payload):
        if kind == "f":
            return _objects_of_numbers(np.frombuffer(payload, dtype=np.float64), self.convert_float)
        return payload

    def columns(self, rows, positions, numbers_as_arrays):
        """The cells of `rows` (ascending row numbers) in the columns `positions`, one
        array per column: float64 or int64 for a column of numbers alone where
        `numbers_as_arrays`, else the objects pandas' reader gives."""
        count = len(rows)
        wanted = [p for p in positions if p < self.ncols]
        made = {}
        if wanted and count:
            first, last = int(rows[0]), int(rows[-1]) + 1
            take = None if last - first == count else rows - first
            for col, (kind, payload, integral) in zip(wanted, self.sheet._columns(first, last, wanted, "pandas",
                                                                               self.texts, self.cells)):
                if kind == "f":
                    numbers = np.frombuffer(payload, dtype=np.float64)
                    if take is not None:
                        numbers = numbers[take]
                        integral = None
                    made[col] = self._numbers(numbers, integral, numbers_as_arrays)
                else:
                    values = self._column(kind, payload)
                    if take is not None:
                        values = [values[i] for i in take]
                    made[col] = _object_array(values)
        padding = None
        out = []
        for p in positions:
            if p in made:
                out.append(made[p])
            elif p < self.ncols:
                out.append(_object_array([""] * count))
            else:
                # Columns past the sheet's: pandas pads short rows with None.
                if padding is None:
                    padding = np.full(count, None, dtype=object)
                out.append(padding.copy())
        return out

    def _numbers(self, numbers, integral, numbers_as_arrays):
        if numbers_as_arrays:
            finite = numbers[np.isfinite(numbers)]
            if not len(finite) or np.abs(finite).max() < _INT64_BOUND:
                if self.convert_float:
                    if integral is None:
                        integral = len(finite) == len(numbers) and len(numbers) and \
                            bool(np.all(finite == np.trunc(finite)))
                    if integral:
                        if numbers_as_arrays != "any":
                            return _objects_of_numbers(numbers, True)
                        return numbers.astype(np.int64)
                # (-0.0 + 0.0 is 0.0: pandas' whole number is the int 0)
                return numbers + 0.0
        return _objects_of_numbers(numbers, self.convert_float)


def _numbers_as_arrays(parser):
    """How a column of numbers and empty cells may go to the parser: "any" as a float64
    or int64 array, "float" as a float64 array only, "" as the cells pandas' reader
    gives (ints, floats and ''). An array is given where the parser's inference of those
    cells ends in the same array: the NA values count '', and nothing asks for the raw
    cells (converters, date parsing, string, extension or boolean dtypes). A column of
    ints alone is inferred without looking at the NA values, and an int64 array is
    not: with numbers among the NA values it goes as cells."""
    if not parser.na_filter or parser.converters or parser.parse_dates or parser.verbose:
        return ""
    if isinstance(parser.na_values, dict):
        if not parser.keep_default_na:
            return ""
        na_sets = list(parser.na_values.values()) + list(parser.na_fvalues.values())
    elif "" not in parser.na_values:
        return ""
    else:
        na_sets = [parser.na_values, parser.na_fvalues]
    dtypes = parser.dtype
    if isinstance(dtypes, defaultdict):
        return ""
    for dtype in (dtypes.values() if isinstance(dtypes, dict) else [dtypes]):
        if dtype is None:
            continue
        try:
            dtype = pandas_dtype(dtype)
        except TypeError:
            return ""
        if is_extension_array_dtype(dtype) or not isinstance(dtype, np.dtype) or dtype.kind not in "iufcmM":
            return ""
    numbers_are_na = any(not isinstance(v, str) for values in na_sets for v in values)
    return "float" if numbers_are_na else "any"


def text_parser(rows, **options):
    """pandas' TextParser over the SheetRows `rows`: the one read_excel makes."""
    if TextFileReader is None:
        from pandas.io.parsers import TextParser

        return TextParser(list(rows), **options)
    return SheetReader(rows, **options)


class SheetParser(PythonParser or object):
    """pandas' Python parser whose data lines come as row numbers of a SheetRows and
    become columns in bulk."""

    def __init__(self, f, **kwds):
        super().__init__(f, **kwds)
        self._whole_rows = (f.by_rows or self.comment is not None or self.thousands is not None
                            or self.decimal != ".")
        self._as_arrays = _numbers_as_arrays(self)

    def _get_lines(self, rows=None):
        # The list branch of PythonParser._get_lines, with row numbers for new rows.
        if self._whole_rows:
            return super()._get_lines(rows)
        lines = self.buf
        new_rows = None
        if rows is not None:
            if len(self.buf) >= rows:
                new_rows, self.buf = self.buf[:rows], self.buf[rows:]
            else:
                rows -= len(self.buf)
        if new_rows is None:
            total = len(self.data)
            if self.pos > total:
                raise StopIteration
            new_pos = total if rows is None else self.pos + rows
            span = range(self.pos, min(new_pos, total))
            numbers = np.arange(span.start, span.stop, dtype=np.intp)
            if self.skiprows:
                skipped = self.skiprows
                if not callable(skipped) and all(type(r) is int and abs(r) < 2 ** 62 for r in skipped):
                    keep = ~np.isin(numbers, np.fromiter(skipped, dtype=np.int64, count=len(skipped)))
                else:
                    keep = np.fromiter((not self.skipfunc(r) for r in span), dtype=bool, count=len(span))
                numbers = numbers[keep]
            lines = Lines(self.data, list(lines), numbers)
            self.pos = new_pos
            self.buf = []
        else:
            lines = Lines(self.data, new_rows, np.arange(0, dtype=np.intp))
        if self.skipfooter:
            lines = lines[: -self.skipfooter]
        if self.skip_blank_lines:
            lines = self._remove_empty_lines(list(lines))
        return lines

    def _rows_to_cols(self, content):
        sheet_rows = self.data
        rows = content.row_numbers() if isinstance(content, Lines) else None
        col_len = self.num_original_columns
        if self._implicit_index:
            col_len += len(self.index_col)
        too_long = sheet_rows.ncols > col_len and self.index_col is not False and self.usecols is None
        if self._whole_rows or rows is None or too_long or (len(rows) > 1 and np.any(np.diff(rows) <= 0)):
            return super()._rows_to_cols(list(content))
        positions = range(max(sheet_rows.ncols, col_len))
        if self.usecols:
            col_indices = self._col_indices
            if self._implicit_index:
                positions = [i for i in positions
                             if i < len(self.index_col) or i - len(self.index_col) in col_indices]
            else:
                positions = [i for i in positions if i in col_indices]
        return sheet_rows.columns(rows, list(positions), self._as_arrays)


class Lines:
    """The data lines _get_lines answers: the lines the parser read ahead (lists), then
    rows of the SheetRows by number, never made as lists unless asked one by one."""

    def __init__(self, rows, read, numbers):
        self.rows = rows
        self.read = read
        self.numbers = numbers

    def __len__(self):
        return len(self.read) + len(self.numbers)

    def __iter__(self):
        yield from self.read
        for r in self.numbers:
            yield self.rows[int(r)]

    def __getitem__(self, at):
        if isinstance(at, slice):
            first, last, step = at.indices(len(self))
            if step != 1:
                return [self[i] for i in range(first, last, step)]
            split = len(self.read)
            return Lines(self.rows, self.read[first:last],
                         self.numbers[max(first - split, 0):max(last - split, 0)])
        if at < 0:
            at += len(self)
        if at < len(self.read):
            return self.read[at]
        return self.rows[int(self.numbers[at - len(self.read)])]

    def row_numbers(self):
        """The rows' numbers, or None where a line read ahead is no row of the sheet as
        made (one the parser changed: a byte order mark taken off)."""
        ahead = []
        for line in self.read:
            at = self.rows.row_of.get(id(line))
            if at is None or self.rows.made.get(at) is not line:
                return None
            ahead.append(at)
        return np.concatenate([np.asarray(ahead, dtype=np.intp), self.numbers])


class SheetReader(TextFileReader or object):
    """TextParser (the reader pandas' read_excel makes) over a SheetRows."""

    def __init__(self, rows, **kwds):
        super().__init__(rows, engine="python", **kwds)

    def _make_engine(self, f, engine="python"):
        return SheetParser(f, **self.options)
