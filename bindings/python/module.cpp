// The native half of the qvorn Python package. qvorn/__init__.py re-exports it and
// defines AutomationError.

#include <pybind11/pybind11.h>

#include <cstdlib>
#include <string_view>

#include "arena_cache.h"
#include "biff/file_code_page.h"
#include "convert.h"
#include "native_api.h"
#include "com/class_factories.h"
#include "control/appearance.h"
#include "control/qvorn_ctrl.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/coerce.h"
#include "platform/text/codepage.h"
#include "proxy.h"
#include "version.h"

#ifdef QVORN_PYTHON_TEST_CLASSES
#include "dispatch_probe.h"
#endif

namespace py = pybind11;
using namespace qvorn;
using namespace qvorn::automation;
using qvorn::python::PyVariant;

namespace {

py::object& errorType() {
  static py::object* type = new py::object();  // lives as long as the interpreter
  return *type;
}

void defineVariant(py::module_& m) {
  py::class_<PyVariant>(m, "Variant",
                        "A value with an explicit automation type: Variant(VT_I2, 5), Variant(VT_BSTR, 'a', "
                        "byref=True).")
      .def(py::init([](std::uint16_t vt, const py::object& value, bool byref) {
             Variant converted;
             HRESULT hr = changeType(python::toVariant(value), static_cast<VarType>(vt & VT_TYPEMASK), converted);
             if (failed(hr)) python::raiseAutomationError(hr, describeHresult(hr));
             return PyVariant{byref ? converted.byRef() : converted};
           }),
           py::arg("vt"), py::arg("value") = py::none(), py::arg("byref") = false)
      .def_static("_missing", [] { return PyVariant{Variant::missing()}; })
      .def_static("_null", [] { return PyVariant{Variant::null()}; })
      .def_property_readonly("vt", [](const PyVariant& v) { return static_cast<std::uint16_t>(v.value.type()); })
      .def_property_readonly("byref", [](const PyVariant& v) { return v.value.isByRef(); })
      .def_property_readonly("value", [](const PyVariant& v) { return python::fromVariant(v.value.byValue()); })
      .def("__eq__",
           [](const PyVariant& a, const py::object& b) {
             return py::isinstance<PyVariant>(b) && a.value == b.cast<const PyVariant&>().value &&
                    a.value.isByRef() == b.cast<const PyVariant&>().value.isByRef();
           })
      .def("__repr__", [](const PyVariant& v) { return "qvorn.Variant(" + describeVariant(v.value) + ")"; });
}

void defineConstants(py::module_& m) {
  const std::pair<const char*, VarType> types[] = {
      {"VT_EMPTY", VT_EMPTY}, {"VT_NULL", VT_NULL},         {"VT_I2", VT_I2},       {"VT_I4", VT_I4},
      {"VT_R4", VT_R4},       {"VT_R8", VT_R8},             {"VT_DATE", VT_DATE},   {"VT_BSTR", VT_BSTR},
      {"VT_DISPATCH", VT_DISPATCH}, {"VT_ERROR", VT_ERROR}, {"VT_BOOL", VT_BOOL},   {"VT_UNKNOWN", VT_UNKNOWN},
      {"VT_I1", VT_I1},       {"VT_UI1", VT_UI1},           {"VT_UI2", VT_UI2},     {"VT_UI4", VT_UI4},
      {"VT_I8", VT_I8},       {"VT_UI8", VT_UI8},           {"VT_BYREF", VT_BYREF},
  };
  for (const auto& [name, value] : types) m.attr(name) = static_cast<std::uint16_t>(value);

  const std::pair<const char*, HRESULT> codes[] = {
      {"S_OK", S_OK},
      {"S_FALSE", S_FALSE},
      {"E_NOTIMPL", E_NOTIMPL},
      {"E_NOINTERFACE", E_NOINTERFACE},
      {"E_POINTER", E_POINTER},
      {"E_FAIL", E_FAIL},
      {"E_OUTOFMEMORY", E_OUTOFMEMORY},
      {"E_INVALIDARG", E_INVALIDARG},
      {"DISP_E_MEMBERNOTFOUND", DISP_E_MEMBERNOTFOUND},
      {"DISP_E_PARAMNOTFOUND", DISP_E_PARAMNOTFOUND},
      {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH},
      {"DISP_E_UNKNOWNNAME", DISP_E_UNKNOWNNAME},
      {"DISP_E_BADVARTYPE", DISP_E_BADVARTYPE},
      {"DISP_E_OVERFLOW", DISP_E_OVERFLOW},
      {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT},
      {"DISP_E_PARAMNOTOPTIONAL", DISP_E_PARAMNOTOPTIONAL},
      {"CTL_E_SETNOTSUPPORTED", CTL_E_SETNOTSUPPORTED},
      {"CO_E_OBJNOTCONNECTED", CO_E_OBJNOTCONNECTED},
      {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE},
      {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG},
  };
  for (const auto& [name, value] : codes) m.attr(name) = static_cast<std::uint32_t>(value);

  m.attr("DISPATCH_METHOD") = static_cast<int>(DISPATCH_METHOD);
  m.attr("DISPATCH_PROPERTYGET") = static_cast<int>(DISPATCH_PROPERTYGET);
  m.attr("DISPATCH_PROPERTYPUT") = static_cast<int>(DISPATCH_PROPERTYPUT);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "Native core of the qvorn package";
  m.attr("__version__") = kVersion;

  python::defineProxies(m);
  python::defineNativeApi(m);
  // 64 arenas of 1 MiB: more than one large sheet's values, a small part of the model
  // of such a sheet. QVORN_PYTHON_ARENAS=0 leaves the interpreter's allocator alone (for
  // a host that installs its own).
  const char* arenas = std::getenv("QVORN_PYTHON_ARENAS");
  if (arenas == nullptr || std::string_view(arenas) != "0") python::keepFreedArenas(64);
  m.def("_keep_freed_arenas", &python::keepFreedArenas, py::arg("arenas"));
  m.def("_held_arenas", &python::heldArenas);
  defineVariant(m);
  defineConstants(m);

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const python::PyAutomationError& e) {
      py::object type = errorType();
      if (!type) type = py::reinterpret_borrow<py::object>(PyExc_RuntimeError);
      py::object error = type(static_cast<std::uint32_t>(e.code), e.message);
      PyErr_SetObject(type.ptr(), error.ptr());
    } catch (const AutomationError& e) {
      py::object type = errorType();
      if (!type) type = py::reinterpret_borrow<py::object>(PyExc_RuntimeError);
      py::object error = type(static_cast<std::uint32_t>(e.code()), std::string(e.what()));
      PyErr_SetObject(type.ptr(), error.ptr());
    }
  });

  m.def("_set_error_type", [](py::object type) { errorType() = std::move(type); });

  m.def(
      "CreateObject",
      [](const std::string& progId) {
        ObjectRef object;
        HRESULT hr = com::createObject(progId, &object);
        if (failed(hr)) python::raiseAutomationError(hr, describeHresult(hr) + ": " + progId);
        return python::fromVariant(Variant::dispatch(object));
      },
      py::arg("progid"), "A new object of the class with this ProgID or braced class identifier.");

  m.def(
      "set_file_name_provider",
      [](const python::DispatchProxy& control, py::object provider) {
        std::shared_ptr<CQvornCtrl> target = targetOf<CQvornCtrl>(Variant::dispatch(control.object()));
        if (!target) throw py::type_error("set_file_name_provider needs a Qvorn control");
        if (provider.is_none()) {
          target->host.fileNameProvider = nullptr;
          return;
        }
        // Called with the dialog's title, and whether it is Write's; answers a path or None.
        target->host.fileNameProvider = [provider](const host::FileDialogRequest& request) {
          py::gil_scoped_acquire gil;
          py::object chosen = provider(python::toPyString(request.title), request.forWrite);
          if (chosen.is_none()) return std::optional<std::u16string>();
          return std::optional<std::u16string>(python::fromPyString(chosen));
        };
      },
      py::arg("control"), py::arg("provider"),
      "Installs the function Read and Write call when they get no file name: provider(title, for_write) answers "
      "a path, or None to cancel.");

  m.def(
      "_font_heights",
      [](const python::DispatchProxy& control) {
        std::shared_ptr<CQvornCtrl> target = targetOf<CQvornCtrl>(Variant::dispatch(control.object()));
        if (!target) throw py::type_error("_font_heights needs a Qvorn control");
        py::list heights;
        for (std::size_t i = 0; i < target->workbook.XFonts.size(); ++i) {
          heights.append(static_cast<std::uint16_t>(target->workbook.XFonts.at(i).Height));
        }
        return heights;
      },
      py::arg("control"), "The heights of the control's fonts in twips, as the files hold them (Size is whole points).");

  m.def(
      "set_ui_callback",
      [](const python::DispatchProxy& control, py::object callback) {
        std::shared_ptr<CQvornCtrl> target = targetOf<CQvornCtrl>(Variant::dispatch(control.object()));
        if (!target) throw py::type_error("set_ui_callback needs a Qvorn control");
        if (callback.is_none()) {
          target->host.ui = nullptr;
          return;
        }
        target->host.ui = [callback](const host::DialogDescription& d) {
          py::gil_scoped_acquire gil;
          py::list items;
          for (const host::DialogItem& item : d.items) {
            items.append(py::dict(py::arg("kind") = python::toPyString(item.kind), py::arg("id") = item.id,
                                  py::arg("rect") = py::make_tuple(item.x, item.y, item.width, item.height),
                                  py::arg("text") = python::toPyString(item.text)));
          }
          callback(py::dict(py::arg("name") = python::toPyString(d.name), py::arg("title") = python::toPyString(d.title),
                            py::arg("size") = py::make_tuple(d.width, d.height),
                            py::arg("font") = py::make_tuple(python::toPyString(d.fontName), d.fontSize),
                            py::arg("items") = items));
        };
      },
      py::arg("control"), py::arg("callback"),
      "Installs the function that shows the control's dialogs (the About box): callback(description) returns "
      "when the user has closed it.");

  m.def(
      "control_picture",
      [](int width, int height) {
        RgbaImage image = drawControlPicture(width, height);
        return py::make_tuple(image.width, image.height,
                              py::bytes(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size()));
      },
      py::arg("width") = kControlExtentPixels, py::arg("height") = kControlExtentPixels,
      "The control's picture drawn into a rectangle: (width, height, RGBA bytes).");

  m.def("ansi_code_page", &text::ansiCodePage, "The process-wide code page in which the model holds its text.");
  m.def(
      "set_ansi_code_page",
      [](std::uint32_t codePage) {
        if (!text::setAnsiCodePage(codePage)) throw py::value_error("unsupported code page " + std::to_string(codePage));
      },
      py::arg("code_page"));
  m.def("file_code_page", &biff::fileCodePageOverride,
        "The code page that stands for every old file's own (its CODEPAGE record); 0 when none does.");
  m.def(
      "set_file_code_page",
      [](std::uint32_t codePage) {
        if (!biff::setFileCodePageOverride(codePage)) {
          throw py::value_error("unsupported code page " + std::to_string(codePage));
        }
      },
      py::arg("code_page"),
      "Reads the 8-bit text of every BIFF2 to BIFF7 file read from now on in this code page, whatever "
      "its CODEPAGE record says; 0 goes back to the record.");

#ifdef QVORN_PYTHON_TEST_CLASSES
  m.def("_register_test_classes", &qvorn::testing::registerDispatchProbe,
        "Makes the classes the test suite drives creatable.");
#endif
}
