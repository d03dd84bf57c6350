"""Excel serial dates as xlrd.xldate converts them (the 1900 and 1904 systems).

datetime is imported by the functions that use it: a script reading values only never
needs it, and importing it is a sizeable part of importing qvorn.xlrd."""


class XLDateError(ZeroDivisionError):
    """A serial number that is no date."""


class XLDateNegative(XLDateError):
    pass


class XLDateAmbiguous(XLDateError):
    pass


class XLDateTooLarge(XLDateError):
    pass


class XLDateBadDatemode(XLDateError):
    pass


class XLDateBadTuple(XLDateError):
    pass


_TOO_LARGE = (2958466, 2958466 - 1462)  # the first serial past 9999-12-31, by datemode


def _epoch(datemode):
    import datetime
    return datetime.datetime(1904, 1, 1) if datemode else datetime.datetime(1899, 12, 30)


def xldate_as_tuple(xldate, datemode):
    """(year, month, day, hour, minute, second) of a serial; (0, 0, 0, h, m, s) for a time
    alone. Serials below 61 in the 1900 system are ambiguous (Excel's 29 February 1900)."""
    if datemode not in (0, 1):
        raise XLDateBadDatemode(datemode)
    if xldate == 0.00:
        return (0, 0, 0, 0, 0, 0)
    if xldate < 0.00:
        raise XLDateNegative(xldate)
    days = int(xldate)
    seconds = int(round((xldate - days) * 86400.0))
    if seconds == 86400:
        hour = minute = second = 0
        days += 1
    else:
        minutes, second = divmod(seconds, 60)
        hour, minute = divmod(minutes, 60)
    if days >= _TOO_LARGE[datemode]:
        raise XLDateTooLarge(xldate)
    if days == 0:
        return (0, 0, 0, hour, minute, second)
    if days < 61 and datemode == 0:
        raise XLDateAmbiguous(xldate)
    import datetime
    day = _epoch(datemode) + datetime.timedelta(days=days)
    return (day.year, day.month, day.day, hour, minute, second)


def xldate_as_datetime(xldate, datemode):
    """The serial as a datetime.datetime, to the millisecond; serials below 60 in the 1900
    system count from 1899-12-31."""
    import datetime
    if datemode:
        epoch = datetime.datetime(1904, 1, 1)
    elif xldate < 60:
        epoch = datetime.datetime(1899, 12, 31)
    else:
        epoch = datetime.datetime(1899, 12, 30)
    days = int(xldate)
    milliseconds = int(round((xldate - days) * 86400000.0))
    seconds, milliseconds = divmod(milliseconds, 1000)
    return epoch + datetime.timedelta(days, seconds, 0, milliseconds)


def _days(year, month, day, datemode):
    if datemode not in (0, 1):
        raise XLDateBadDatemode(datemode)
    if year == 0 and month == 0 and day == 0:
        return 0.00
    if not 1900 <= year <= 9999:
        raise XLDateBadTuple("Invalid year: %r" % ((year, month, day),))
    if not 1 <= month <= 12:
        raise XLDateBadTuple("Invalid month: %r" % ((year, month, day),))
    import datetime
    try:
        serial = (datetime.datetime(year, month, day) - _epoch(datemode)).days
    except ValueError:
        raise XLDateBadTuple("Invalid day: %r" % ((year, month, day),)) from None
    if datemode == 1 and serial <= 0:
        raise XLDateBadTuple("Invalid (year, month, day): %r" % ((year, month, day),))
    if datemode == 0 and serial < 61:
        raise XLDateAmbiguous("Before 1900-03-01: %r" % ((year, month, day),))
    return float(serial)


def xldate_from_date_tuple(date_tuple, datemode):
    year, month, day = date_tuple
    return _days(year, month, day, datemode)


def xldate_from_time_tuple(time_tuple):
    hour, minute, second = time_tuple
    if 0 <= hour < 24 and 0 <= minute < 60 and 0 <= second < 60:
        return ((second / 60.0 + minute) / 60.0 + hour) / 24.0
    raise XLDateBadTuple("Invalid (hour, minute, second): %r" % ((hour, minute, second),))


def xldate_from_datetime_tuple(datetime_tuple, datemode):
    return xldate_from_date_tuple(datetime_tuple[:3], datemode) + xldate_from_time_tuple(datetime_tuple[3:])


# xlrd's epochs and its datetime import, made when first asked for (see above).
_LAZY = ("datetime", "epoch_1900", "epoch_1900_minus_1", "epoch_1904")


def __getattr__(name):
    if name in _LAZY:
        import datetime
        return {"datetime": datetime, "epoch_1900": datetime.datetime(1899, 12, 31),
                "epoch_1900_minus_1": datetime.datetime(1899, 12, 30),
                "epoch_1904": datetime.datetime(1904, 1, 1)}[name]
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


def __dir__():
    return sorted(set(globals()) | set(_LAZY))
