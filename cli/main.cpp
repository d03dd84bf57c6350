// qvorn: the command-line face of the library.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "biff/file_code_page.h"
#include "command.h"
#include "passwords.h"
#include "version.h"

namespace {

using qvorn::cli::Command;

void printVersion() { std::printf("qvorn %s\n", qvorn::kVersion); }

void printHelp(std::FILE* out) {
  std::fprintf(out,
               "qvorn %s - read and write legacy Excel .xls workbooks\n"
               "\n"
               "Usage: qvorn [--help] [--version] COMMAND [ARGS...]\n"
               "       qvorn help COMMAND   (or COMMAND --help): the command's options\n"
               "\n"
               "Commands:\n",
               qvorn::kVersion);
  for (const Command& c : qvorn::cli::commands()) {
    std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  }
  std::fprintf(out,
               "\n"
               "Options:\n"
               "  -h, --help     show this help; COMMAND --help lists the command's options\n"
               "  -V, --version  show the version\n"
               "  --codepage N   (info, dump, convert, xml) read the 8-bit text of BIFF2 to BIFF7 files\n"
               "                 in code page N, whatever their CODEPAGE record says\n"
               "\n"
               "Passwords (info, dump, convert, xml):\n"
               "  --password-file FILE            open encrypted workbooks with the first line of FILE;\n"
               "                                  without it a terminal is asked (no echo)\n"
               "  --password TEXT                 the same from the command line, for scripts only:\n"
               "                                  other users can see it in the process list\n"
               "  --encrypt-password-file FILE    convert: encrypt the output (RC4 CryptoAPI)\n"
               "  Encrypted .xls files and password-protected .xlsx/.xlsm packages (Standard and\n"
               "  Agile encryption) alike; those encrypted with the built-in password\n"
               "  VelvetSweatshop open without one.\n"
               "\n"
               "Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage,\n"
               "3 an encrypted workbook that no password given opens.\n"
               "\n"
               "Environment:\n"
               "  QVORN_ACP                      ANSI code page of the model's text (default 65001, UTF-8;\n"
               "                                 936 for a Simplified Chinese machine's, 1252 for a Western one's)\n"
               "  QVORN_FILE_CODEPAGE            the same as --codepage, for every command\n"
               "  QVORN_REGISTERED_OWNER         Author of the SpreadsheetML documents written\n"
               "  QVORN_REGISTERED_ORGANIZATION  Company of the SpreadsheetML documents written\n"
               "  SOURCE_DATE_EPOCH              Created time of the SpreadsheetML documents (seconds)\n"
               "  QVORN_REGISTRATION_FILE        the registration store of register and unregister\n"
               "  QVORN_DEFAULT_PASSWORD         the built-in password tried first (empty: none)\n"
               "  QVORN_READ_THREADS             the threads a workbook's sheets are read on (default: one\n"
               "                                 per processor for large workbooks)\n");
}

// Takes every "--codepage N" out of the arguments and sets the override it names; false
// (with a message) when N is missing or names no code page we convert.
bool takeCodePageOption(std::vector<char*>& args) {
  for (std::size_t i = 0; i < args.size();) {
    if (std::strcmp(args[i], "--codepage") != 0) {
      ++i;
      continue;
    }
    char* end = nullptr;
    unsigned long value = i + 1 < args.size() ? std::strtoul(args[i + 1], &end, 10) : 0;
    if (end == nullptr || end == args[i + 1] || *end != '\0' || value == 0 || value > 0xFFFF ||
        !qvorn::biff::setFileCodePageOverride(static_cast<std::uint32_t>(value))) {
      std::fprintf(stderr, "qvorn: --codepage needs a supported code page, such as 1252, 1251 or 932, not '%s'\n",
                   i + 1 < args.size() ? args[i + 1] : "");
      return false;
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  }
  return true;
}

// Whether --help or -h comes among the command's options (before a "--").
bool asksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    printHelp(stderr);
    return qvorn::cli::kExitUsage;
  }
  std::string_view first = argv[1];
  if (first == "-h" || first == "--help" || first == "help") {
    // "qvorn help COMMAND" is the command's own --help.
    for (const Command& c : qvorn::cli::commands()) {
      if (argc > 2 && c.name == argv[2]) {
        qvorn::cli::printCommandHelp(stdout, c);
        return qvorn::cli::kExitOk;
      }
    }
    printHelp(stdout);
    return qvorn::cli::kExitOk;
  }
  if (first == "-V" || first == "--version") {
    printVersion();
    return qvorn::cli::kExitOk;
  }
  for (const Command& c : qvorn::cli::commands()) {
    if (c.name != first) continue;
    if (asksForHelp(argc, argv)) {
      qvorn::cli::printCommandHelp(stdout, c);
      return qvorn::cli::kExitOk;
    }
    std::vector<char*> args(argv + 2, argv + argc);
    if (!qvorn::cli::takePasswordOptions(args)) return qvorn::cli::kExitUsage;
    if (c.readsWorkbooks && !takeCodePageOption(args)) return qvorn::cli::kExitUsage;
    return c.run(std::span<char* const>(args.data(), args.size()));
  }
  std::fprintf(stderr, "qvorn: unknown command '%s'; see qvorn --help\n", argv[1]);
  return qvorn::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // The commands name the file they ran out of memory on; what runs short outside them
  // (the arguments, the option tables) is said here, never left to end the process.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("qvorn: out of memory\n", stderr);
    return qvorn::cli::kExitFailure;
  }
}
