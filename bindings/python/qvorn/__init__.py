"""Qvorn: read and write legacy Excel .xls workbooks through an automation object model.

Objects are reached through generic proxies: attributes are the automation members of
the object (``ws.Name``, ``ws.Name = "Data"``), members that take arguments are called
(``ctrl.GetSSTString(0)``), ``obj(args)`` and ``obj[args]`` reach the default member,
and ``for x in collection`` enumerates.
"""

from . import _native
from ._native import *  # noqa: F401,F403  (Dispatch, Variant, VT_* and result codes)
from ._native import CreateObject, Variant, __version__  # noqa: F401


class AutomationError(Exception):
    """An automation error: ``hresult`` is the result code (DISP_E_OVERFLOW, ...)."""

    def __init__(self, hresult, message=""):
        super().__init__(hresult, message)
        self.hresult = hresult
        self.message = message

    def __str__(self):
        return "%s (0x%08X)" % (self.message, self.hresult)


_native._set_error_type(AutomationError)

#: An omitted optional argument (VT_ERROR holding DISP_E_PARAMNOTFOUND).
Missing = Variant._missing()
#: VT_NULL.
Null = Variant._null()
#: VT_EMPTY.
Empty = Variant(VT_EMPTY)  # noqa: F405
