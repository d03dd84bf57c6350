// qvorn: the command-line face of the library.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "command.h"
#include "version.h"

namespace {

using qvorn::cli::Command;

void printVersion() { std::printf("qvorn %s\n", qvorn::kVersion); }

void printHelp(std::FILE* out) {
  std::fprintf(out,
               "qvorn %s - read and write legacy Excel .xls workbooks\n"
               "\n"
               "Usage: qvorn [--help] [--version] COMMAND [ARGS...]\n"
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
               "  -h, --help     show this help, or a command's with COMMAND --help\n"
               "  -V, --version  show the version\n"
               "\n"
               "Environment:\n"
               "  QVORN_ACP                      ANSI code page of the model's text (default 65001, UTF-8;\n"
               "                                 936 for a Simplified Chinese machine's, 1252 for a Western one's)\n"
               "  QVORN_REGISTERED_OWNER         Author of the SpreadsheetML documents written\n"
               "  QVORN_REGISTERED_ORGANIZATION  Company of the SpreadsheetML documents written\n"
               "  SOURCE_DATE_EPOCH              Created time of the SpreadsheetML documents (seconds)\n"
               "  QVORN_REGISTRATION_FILE        the registration store of register and unregister\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printHelp(stderr);
    return qvorn::cli::kExitUsage;
  }
  std::string_view first = argv[1];
  if (first == "-h" || first == "--help" || first == "help") {
    printHelp(stdout);
    return qvorn::cli::kExitOk;
  }
  if (first == "-V" || first == "--version") {
    printVersion();
    return qvorn::cli::kExitOk;
  }
  for (const Command& c : qvorn::cli::commands()) {
    if (c.name != first) continue;
    if (argc > 2 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
      std::printf("Usage: %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
      return qvorn::cli::kExitOk;
    }
    return c.run(std::span<char* const>(argv + 2, static_cast<size_t>(argc - 2)));
  }
  std::fprintf(stderr, "qvorn: unknown command '%s'; see qvorn --help\n", argv[1]);
  return qvorn::cli::kExitUsage;
}
