#include "platform/automation/dispatch.h"

#include <new>

#include "platform/automation/coerce.h"

namespace qvorn::automation {

namespace {

std::string lowerCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Fills in omitted optional arguments and converts each argument to its parameter's type.
HRESULT prepareArguments(const MemberInfo& m, Args args, std::vector<Variant>& out, std::string& message) {
  if (args.size() > m.params.size() || args.size() < m.requiredParams()) {
    message = m.name + " takes " + std::to_string(m.requiredParams()) +
              (m.requiredParams() == m.params.size() ? "" : " to " + std::to_string(m.params.size())) +
              " argument(s), " + std::to_string(args.size()) + " given";
    return DISP_E_BADPARAMCOUNT;
  }
  out.clear();
  out.reserve(m.params.size());
  for (size_t i = 0; i < m.params.size(); ++i) {
    const ParamInfo& p = m.params[i];
    // An omitted argument fills an optional parameter; a VARIANT parameter takes an
    // explicit "missing" as the value it is.
    bool omitted = i >= args.size() || (args[i].isMissing() && (p.optional || p.type != VT_VARIANT));
    if (omitted) {
      if (!p.optional) {
        message = m.name + ": argument " + p.name + " is not optional";
        return DISP_E_PARAMNOTOPTIONAL;
      }
      out.push_back(Variant::missing());
      continue;
    }
    if (p.type == VT_VARIANT) {
      out.push_back(args[i]);
      continue;
    }
    Variant converted;
    HRESULT hr = changeType(args[i], p.type, converted);
    if (failed(hr)) {
      message = describeHresult(hr) + ": argument " + p.name + " of " + m.name + " cannot be " +
                std::string(varTypeName(p.type)) + " (" + describeVariant(args[i]) + ")";
      return hr;
    }
    out.push_back(std::move(converted));
  }
  return S_OK;
}

}  // namespace

size_t MemberInfo::requiredParams() const {
  size_t required = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    if (!params[i].optional) required = i + 1;
  }
  return required;
}

ClassInfo::ClassInfo(std::string name, std::vector<MemberInfo> members)
    : name_(std::move(name)), members_(std::move(members)) {
  for (size_t i = 0; i < members_.size(); ++i) {
    byId_.emplace(members_[i].id, i);
    byName_.emplace(lowerCase(members_[i].name), i);
  }
}

const MemberInfo* ClassInfo::find(DispId id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &members_[it->second];
}

const MemberInfo* ClassInfo::findByName(std::string_view name) const {
  auto it = byName_.find(lowerCase(name));
  return it == byName_.end() ? nullptr : &members_[it->second];
}

DispId Dispatch::idOfName(std::string_view name) const noexcept {
  try {
    const MemberInfo* m = classInfo().findByName(name);
    return m ? m->id : DISPID_UNKNOWN;
  } catch (...) {
    return DISPID_UNKNOWN;
  }
}

HRESULT Dispatch::invoke(DispId id, std::uint16_t flags, Args args, Variant* result, ErrorInfo* error) noexcept {
  auto fail = [&](HRESULT code, std::string message) {
    if (error) {
      error->code = code;
      error->message = message.empty() ? describeHresult(code) : std::move(message);
    }
    return code;
  };
  try {
    const ClassInfo& info = classInfo();
    const MemberInfo* m = info.find(id);
    if (m == nullptr) return fail(DISP_E_MEMBERNOTFOUND, info.name() + " has no member " + std::to_string(id));

    bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (!isPut && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) {
      return fail(E_INVALIDARG, "no kind of call requested");
    }
    if (isPut) {
      if (m->kind == MemberKind::Method) return fail(DISP_E_MEMBERNOTFOUND, m->name + " is a method");
      if (m->readOnly()) return fail(CTL_E_SETNOTSUPPORTED, info.name() + "." + m->name + " is read-only");
      if (args.empty()) return fail(DISP_E_BADPARAMCOUNT, "a put of " + m->name + " needs a value");
    }
    std::string message;
    std::vector<Variant> prepared;
    Args indices = isPut ? args.first(args.size() - 1) : args;
    HRESULT hr = prepareArguments(*m, indices, prepared, message);
    if (failed(hr)) return fail(hr, message);

    Self self = resolve();
    if (!self) return fail(CO_E_OBJNOTCONNECTED, info.name() + " is no longer in its collection");

    if (isPut) {
      m->put(self, prepared, args.back());
      if (result) *result = Variant();
    } else {
      if (m->writeOnly()) return fail(CTL_E_GETNOTSUPPORTED, info.name() + "." + m->name + " is write-only");
      Variant value = m->get(self, prepared);
      if (result) *result = std::move(value);
    }
    return S_OK;
  } catch (const AutomationError& e) {
    return fail(e.code(), e.what());
  } catch (const std::bad_alloc&) {
    return fail(E_OUTOFMEMORY, "");
  } catch (const std::exception& e) {
    return fail(E_FAIL, e.what());
  } catch (...) {
    return fail(E_FAIL, "");
  }
}

Variant Dispatch::invokeOrThrow(std::string_view name, std::uint16_t flags, Args args) {
  const MemberInfo* m = classInfo().findByName(name);
  if (m == nullptr) {
    throw AutomationError(DISP_E_UNKNOWNNAME, classInfo().name() + " has no member named " + std::string(name));
  }
  Variant result;
  ErrorInfo error;
  if (failed(invoke(m->id, flags, args, &result, &error))) throw AutomationError(error.code, error.message);
  return result;
}

Variant Dispatch::get(std::string_view name, std::initializer_list<Variant> args) {
  return invokeOrThrow(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, Args(args.begin(), args.size()));
}

void Dispatch::put(std::string_view name, const Variant& value) {
  invokeOrThrow(name, DISPATCH_PROPERTYPUT, Args(&value, 1));
}

void Dispatch::put(std::string_view name, std::initializer_list<Variant> indices, const Variant& value) {
  std::vector<Variant> args(indices);
  args.push_back(value);
  invokeOrThrow(name, DISPATCH_PROPERTYPUT, args);
}

Variant Dispatch::call(std::string_view name, std::initializer_list<Variant> args) {
  return invokeOrThrow(name, DISPATCH_METHOD, Args(args.begin(), args.size()));
}

}  // namespace qvorn::automation
