"""The Python proxy over the dispatch layer, driven through the probe class."""

import os
import subprocess
import sys

import pytest

import qvorn

qvorn._native._register_test_classes()


@pytest.fixture
def probe():
    return qvorn.CreateObject("Qvorn.Testing.DispatchProbe")


def test_get_and_put(probe):
    assert probe.Byte == 1
    probe.Byte = 200
    assert probe.Byte == 200
    probe.Double = 2.5
    assert probe.Double == 2.5
    probe.Flag = True
    assert probe.Flag is True
    probe.text = "宋体"  # names are case-insensitive
    assert probe.Text == "宋体"


def test_text_in_the_default_code_page_keeps_every_character(probe):
    probe.Text = "한국 عربي 😀"
    assert probe.Text == "한국 عربي 😀"
    probe.Text = "a\ud800b\udc00"  # lone surrogates cannot be UTF-8
    assert probe.Text == "a\ufffdb\ufffd"


def test_overflow_keeps_the_old_value(probe):
    with pytest.raises(qvorn.AutomationError) as info:
        probe.Byte = 300
    assert info.value.hresult == qvorn.DISP_E_OVERFLOW
    assert probe.Byte == 1
    with pytest.raises(qvorn.AutomationError) as info:
        probe.Short = 40000
    assert info.value.hresult == qvorn.DISP_E_OVERFLOW


def test_type_mismatch(probe):
    with pytest.raises(qvorn.AutomationError) as info:
        probe.Long = "not a number"
    assert info.value.hresult == qvorn.DISP_E_TYPEMISMATCH
    probe.Long = "12"
    assert probe.Long == 12


def test_read_only(probe):
    with pytest.raises(qvorn.AutomationError) as info:
        probe.ReadOnlyLong = 1
    assert info.value.hresult == qvorn.CTL_E_SETNOTSUPPORTED
    assert probe.ReadOnlyLong == 42


def test_unknown_member(probe):
    with pytest.raises(AttributeError):
        probe.NoSuchMember
    with pytest.raises(AttributeError):
        probe.NoSuchMember = 1


def test_default_member(probe):
    assert probe() == 7
    assert probe[()] == 7


def test_methods_and_optional_arguments(probe):
    assert probe.Sum(2) == 2
    assert probe.Sum(2, 3) == 5
    assert probe.Sum(2, qvorn.Missing) == 2
    with pytest.raises(qvorn.AutomationError) as info:
        probe.Sum()
    assert info.value.hresult == qvorn.DISP_E_BADPARAMCOUNT


def test_parameterised_property(probe):
    assert probe.Slots(1) == 20
    probe.Slots[1] = 5
    assert probe.Slots[1] == 5


@pytest.mark.parametrize(
    "value, expected",
    [
        (None, "VT_EMPTY"),
        (True, "VT_BOOL -1"),
        (5, "VT_I4 5"),
        (2**40, "VT_I8 1099511627776"),
        (2**63, "VT_UI8 9223372036854775808"),
        (0.5, "VT_R8 0.5"),
        ("宋", 'VT_BSTR "宋"'),
        (qvorn.Null, "VT_NULL"),
        (qvorn.Missing, "VT_ERROR 0x80020004"),
        (qvorn.Variant(qvorn.VT_I2, 5), "VT_I2 5"),
        (qvorn.Variant(qvorn.VT_BSTR, "a", byref=True), 'VT_BSTR|VT_BYREF "a"'),
    ],
)
def test_python_values_become_variants(probe, value, expected):
    assert probe.Describe(value) == expected


def test_explicit_variant_conversion_errors():
    with pytest.raises(qvorn.AutomationError) as info:
        qvorn.Variant(qvorn.VT_UI1, 256)
    assert info.value.hresult == qvorn.DISP_E_OVERFLOW


def test_iteration_and_collections(probe):
    items = probe.Items
    for value in (3, 4, 5):
        items.Add(value)
    assert [item.Value for item in items] == [3, 4, 5]
    assert items.Count == 3
    assert items(1).Value == 4
    assert items.Item(5) is None  # a null reference is None
    enum = iter(items)
    assert [x.Value for x in enum.Next(2)] == [3, 4]
    clone = enum.Clone()
    assert [x.Value for x in clone] == [5]
    assert enum.Skip(5) == qvorn.S_FALSE


def test_reference_survives_clear(probe):
    items = probe.Items
    items.Add(11)
    first = items.Item(0)
    items.Clear()
    assert items.Count == 0
    assert first.Value == 11
    first.Value = 3
    assert first.Value == 3


def test_identity_and_introspection(probe):
    assert probe.Items == probe.Items
    assert probe.Items != probe
    assert hash(probe.Items) == hash(probe.Items)
    assert "Byte" in dir(probe)
    assert probe._class_name_ == "DispatchProbe"
    assert probe._dispid_("byte") == 1
    assert probe._invoke_(1, qvorn.DISPATCH_PROPERTYGET) == 1


def test_create_object_of_unknown_class():
    with pytest.raises(qvorn.AutomationError) as info:
        qvorn.CreateObject("Qvorn.NoSuchClass")
    assert info.value.hresult == qvorn.REGDB_E_CLASSNOTREG


def test_code_page_from_environment():
    code = "import qvorn; print(qvorn.ansi_code_page())"
    for setting, expected in (("1252", "1252"), ("936", "936"), ("65001", "65001"), ("bogus", "65001"), ("", "65001"),
                              (None, "65001")):
        env = {k: v for k, v in os.environ.items() if k != "QVORN_ACP"}
        if setting is not None:
            env["QVORN_ACP"] = setting
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
        assert out.stdout.strip() == expected, setting


def test_set_ansi_code_page():
    with pytest.raises(ValueError):
        qvorn.set_ansi_code_page(12345)
    assert qvorn.ansi_code_page() == 65001
