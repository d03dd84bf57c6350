"""qvorn.xlrd's defined names against Debian's xlrd on every corpus file that has names:
the same Name objects (name, scope, option flags, raw formula), the same evaluated result
(kind, value, text, the Ref3D coordinates and relative flags), and the same answers or
exceptions from cell() and area2d(); name_map and name_and_scope_map alike."""

import os

import pytest
import xlrd

import qvorn
import qvorn.xlrd as qxlrd
from corpus import ansi_code_page_for, corpus_files

FILES = corpus_files()


def outcome(call):
    """What a call answers, comparable across the two modules: a cell as (ctype, value),
    an area with its sheet's name, an exception by its class name."""
    try:
        answer = call()
    except Exception as error:  # the exception's kind is what is compared
        return type(error).__name__
    if hasattr(answer, "ctype"):
        return ("cell", answer.ctype, answer.value)
    return ("area", answer[0].name) + tuple(answer[1:])


def result_of(name):
    result = name.result
    if result is None:
        return None
    value = result.value
    if result.kind in (xlrd.formula.oREF, xlrd.formula.oREL) and value:
        value = [(tuple(ref), tuple(ref.coords), tuple(ref.relflags)) for ref in value]
    return (result.kind, value, result.text)


def summary(name, with_sheets):
    fields = {"name": name.name, "hidden": name.hidden, "builtin": name.builtin, "func": name.func,
              "macro": name.macro, "option_flags": name.option_flags, "raw_formula": name.raw_formula,
              "name_index": name.name_index, "excel_sheet_index": name.excel_sheet_index,
              "basic_formula_len": name.basic_formula_len, "evaluated": name.evaluated,
              "has_stack": hasattr(name, "stack")}
    if with_sheets:
        fields.update(any_rel=getattr(name, "any_rel", None), any_err=getattr(name, "any_err", None),
                      any_external=getattr(name, "any_external", None), scope=name.scope, result=result_of(name), cell=outcome(name.cell), area=outcome(name.area2d),
                      unclipped=outcome(lambda: name.area2d(clipped=False)))
    return fields


@pytest.mark.parametrize("path", FILES, ids=[os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES])
def test_names_as_xlrd_gives_them(path):
    try:
        theirs = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    except Exception:
        return
    if not theirs.name_obj_list:
        return
    qvorn.set_ansi_code_page(ansi_code_page_for(theirs))
    ours = qxlrd.open_workbook(path)
    # Chart and macro sheets are sheets here, which xlrd leaves out: where the lists of
    # sheets differ, sheet positions (scopes, references) cannot be compared.
    with_sheets = ours.sheet_names() == theirs.sheet_names()
    assert len(ours.name_obj_list) == len(theirs.name_obj_list)
    problems = []
    for mine, want in zip(ours.name_obj_list, theirs.name_obj_list):
        got, expected = summary(mine, with_sheets), summary(want, with_sheets)
        for field in expected:
            if got[field] != expected[field]:
                problems.append("%r %s: %r, xlrd %r" % (want.name, field, got[field], expected[field]))
    if with_sheets:
        assert sorted(ours.name_map) == sorted(theirs.name_map)
        for key, entries in theirs.name_map.items():
            assert [n.name_index for n in ours.name_map[key]] == [n.name_index for n in entries]
        assert sorted(ours.name_and_scope_map) == sorted(theirs.name_and_scope_map)
    assert not problems, "\n".join(problems[:20])


def test_formula_text_is_the_names_formula():
    """formula_text (not in xlrd) is the formula as qvorn writes it: of every kind of
    name in xlrd's own demonstration file."""
    path = next(f for f in FILES if f.endswith("deb-python3-xlrd__namesdemo.xls"))
    names = {n.name: n for n in qxlrd.open_workbook(path).name_obj_list}
    assert names["Print_Titles"].formula_text == "Sheet3!$A:$A,Sheet3!$1:$1"
    assert names["twofivesix"].formula_text == "2^8"
    assert names["BottomLine"].formula_text == "Profit Year_Tot"
    assert names["UnicodeString"].result.value == "\u03b1\u03b2\u03b3\u03b4\u03b5"
    assert names["BottomLine"].cell().value == 9876.0


def test_damaged_expressions_evaluate_to_unknown():
    """Whatever bytes a NAME record holds, evaluating them answers an Operand: random
    expressions, and every real one cut short at every length."""
    import random

    from qvorn.xlrd import formula

    path = next(f for f in FILES if f.endswith("deb-python3-xlrd__namesdemo.xls"))
    book = qxlrd.open_workbook(path)
    spans = book._book._sheet_spans()[0]
    expressions = [n.raw_formula for n in book.name_obj_list]
    rng = random.Random(7)
    cases = [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))) for _ in range(3000)]
    cases += [e[:cut] for e in expressions for cut in range(len(e))]
    infinity = bytes([0x1F] + [0] * 6 + [0xF0, 0x7F])
    cases += [bytes([0x1E, 0xFF, 0xFF, 0x1F] + [0xFF] * 8 + [0x07]),  # a power past the floats
              bytes([0x1F] + [0] * 7 + [0x80, 0x1E, 1, 0, 0x07]),  # a negative number to a power
              infinity + bytes([0x17, 1, 0, 0x41, 0x08]),  # infinity & "A"
              bytes([0x17, 3, 1, 0x41, 0x00, 0x42])]  # UTF-16 text cut short
    for biff in (50, 80):
        for data in cases:
            result = formula.evaluate(book, data, biff, spans, lambda index: None)
            assert isinstance(result, formula.Operand)
