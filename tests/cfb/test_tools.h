#pragma once

// Helpers the storage tests share (header-only, so that the biff tests can use them
// too): the corpus folder, a fresh scratch folder per test, whole-file reads and writes,
// and running a peer program (python3-olefile, LibreOffice) with its output captured.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvorn::testing {

// Debian's interpreter, which sees Debian's python3-olefile.
inline constexpr const char* kPython = "/usr/bin/python3";

inline std::filesystem::path corpusDir() {
  const char* path = std::getenv("QVORN_CORPUS");
  if (path == nullptr || !std::filesystem::is_directory(path)) {
    ADD_FAILURE() << "QVORN_CORPUS does not name the folder of real .xls files";
    return {};
  }
  return path;
}

// The real .xlsx packages: QVORN_CORPUS_XLSX, else the folder beside the .xls corpus (the
// tests registered with CTest see only the first of their environment settings).
inline std::filesystem::path corpusXlsxDir() {
  const char* named = std::getenv("QVORN_CORPUS_XLSX");
  return named != nullptr ? std::filesystem::path(named) : corpusDir().parent_path() / "corpus-xlsx";
}

// An empty folder for the running test, under QVORN_TEST_OUTPUT (or the temporary folder).
inline std::filesystem::path scratchDir() {
  const char* base = std::getenv("QVORN_TEST_OUTPUT");
  std::filesystem::path root = base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::filesystem::path dir = root / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs a Python script (written to the scratch folder) with Debian's interpreter.
inline CommandResult runPython(const std::filesystem::path& folder, const std::string& script,
                               const std::vector<std::string>& arguments = {}) {
  std::filesystem::path file = folder / "script.py";
  std::ofstream(file) << script;
  std::string command = std::string(kPython) + " " + shellQuote(file.string());
  for (const std::string& argument : arguments) command += " " + shellQuote(argument);
  return runCommand(command);
}

// Runs `body` while the process may not grow a file beyond `bytes`: with SIGXFSZ
// ignored, a write past the limit fails (EFBIG) instead of ending the process.
template <class Body>
auto withFileSizeLimit(rlim_t bytes, Body body) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto result = body();
  ::setrlimit(RLIMIT_FSIZE, &before);
  return result;
}

}  // namespace qvorn::testing
