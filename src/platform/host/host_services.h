#pragma once

// The services a Windows host would supply to a control, as callbacks and settings a
// host may install on each control: a file-name provider in place of the file dialog,
// the registered owner and organisation, display metrics, and a UI callback for the
// control's dialogs. Every one has a sound default for a host that installs nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvorn::host {

struct FileFilter {
  std::u16string description;
  std::u16string pattern;
};

// What the file dialog of Read or Write would show.
struct FileDialogRequest {
  bool forWrite = false;
  std::u16string title;
  std::u16string defaultExtension;
  std::vector<FileFilter> filters;
  std::uint32_t flags = 0;          // the dialog's OFN_ option bits
  std::size_t pathCapacity = 260;   // characters
};

// Answers the chosen path, or nothing when the choice was cancelled.
using FileNameProvider = std::function<std::optional<std::u16string>(const FileDialogRequest&)>;

struct RegisteredUser {
  std::optional<std::u16string> owner;
  std::optional<std::u16string> organization;
};

// Screen and font metrics for character-to-pixel and pixel-to-point conversions.
// The defaults are those of a 96-dpi display with the default font (12-point "宋体",
// whose digit is 8 pixels wide).
struct DisplayMetrics {
  int pixelsPerInchX = 96;
  int pixelsPerInchY = 96;
  int digitWidth = 8;  // pixels of the default font's digit
};

// One item of a dialog the control would show, in dialog units.
struct DialogItem {
  std::u16string kind;  // "icon", "static", "defpushbutton"
  int id = -1;          // control id, -1 for none
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string text;
};

struct DialogDescription {
  std::u16string name;  // "AboutBox", "PropertyPage"
  std::u16string title;
  int width = 0, height = 0;  // dialog units
  std::u16string fontName;
  int fontSize = 0;
  std::vector<DialogItem> items;
};

// Shows a dialog modally; returns when the user has closed it.
using UiCallback = std::function<void(const DialogDescription&)>;

struct HostServices {
  FileNameProvider fileNameProvider;  // none installed: the choice is cancelled
  std::optional<RegisteredUser> registeredUser;  // none: from the environment
  DisplayMetrics display;
  UiCallback ui;  // none installed: dialogs close at once

  // The registered user installed by the host, or else QVORN_REGISTERED_OWNER and
  // QVORN_REGISTERED_ORGANIZATION (UTF-8); absent values are left out.
  RegisteredUser currentRegisteredUser() const;
};

}  // namespace qvorn::host
