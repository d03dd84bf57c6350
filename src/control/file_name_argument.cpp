#include "control/file_name_argument.h"

#include <new>

#include "platform/automation/coerce.h"
#include "platform/text/codepage.h"
#include "platform/text/white_space.h"

namespace qvorn {

namespace {

// OFN_OVERWRITEPROMPT | HIDEREADONLY | SHOWHELP | PATHMUSTEXIST | CREATEPROMPT |
// NOREADONLYRETURN | EXPLORER | ENABLESIZING
constexpr std::uint32_t kDialogFlags = 0x0088A816;

}  // namespace

std::string fileNameFromArgument(const automation::Variant& argument) {
  if (argument.isMissing()) return {};
  automation::Variant text;
  HRESULT converted = automation::changeType(argument, automation::VT_BSTR, text);
  // Out of memory is no missing name: the caller fails with it instead of asking the host.
  if (converted == E_OUTOFMEMORY) throw std::bad_alloc();
  if (failed(converted)) return {};
  return text::trimWhiteSpace(text::utf16ToAnsi(text.bstr()));
}

host::FileDialogRequest fileDialogRequest(bool forWrite) {
  host::FileDialogRequest request;
  request.forWrite = forWrite;
  request.title = forWrite ? u"写 Microsoft Excel 文件" : u"读 Microsoft Excel 文件";
  request.defaultExtension = u"xls";
  request.filters = {{u"所有 Microsoft Excel 文件 (*.xls)", u"*.xls"}, {u"All Files (*.*)", u"*.*"}};
  request.flags = kDialogFlags;
  request.pathCapacity = 260;
  return request;
}

std::optional<std::string> chooseFileName(const host::HostServices& host, bool forWrite) {
  if (!host.fileNameProvider) return std::nullopt;
  std::optional<std::u16string> chosen = host.fileNameProvider(fileDialogRequest(forWrite));
  if (!chosen || chosen->empty()) return std::nullopt;
  return text::utf16ToAnsi(*chosen);
}

}  // namespace qvorn
