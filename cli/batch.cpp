#include "batch.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "command.h"

namespace qvorn::cli {

namespace fs = std::filesystem;

namespace {

bool isWorkbookName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".xls" || ext == ".xlsx" || ext == ".xlsm";
}

struct Running {
  std::size_t item;
  int messages;  // memory file the child's stderr goes to
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void drawProgress(std::size_t done, std::size_t total, std::size_t failed) {
  constexpr int kWidth = 30;
  int filled = total ? static_cast<int>(done * kWidth / total) : kWidth;
  std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu%s", filled, "##############################", kWidth - filled, "", done,
               total, failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
  std::fflush(stderr);
}

}  // namespace

bool parseBatchArguments(const std::vector<std::string>& args, int& workers, std::string& outputDir,
                         std::vector<std::string>& inputs) {
  workers = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "-j" || arg == "--jobs") && i + 1 < args.size()) {
      char* end = nullptr;
      long n = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 256) return false;
      workers = static_cast<int>(n);
    } else if (arg == "--out" && i + 1 < args.size() && outputDir.empty()) {
      outputDir = args[++i];
    } else if (!arg.empty() && arg[0] != '-') {
      inputs.push_back(arg);
    } else {
      return false;
    }
  }
  return !outputDir.empty() && !inputs.empty();
}

std::vector<BatchItem> planBatch(const std::vector<std::string>& inputs, const std::string& outputDir,
                                 const std::string& extension) {
  std::vector<BatchItem> items;
  std::set<std::string> outputs;
  auto add = [&](const fs::path& input, fs::path relative) {
    relative.replace_extension(extension);
    std::string output = (fs::path(outputDir) / relative).string();
    // Two inputs of the same name: the later ones get a number, so none overwrites another.
    for (int n = 2; !outputs.insert(output).second; ++n) {
      fs::path numbered = relative;
      numbered.replace_filename(relative.stem().string() + "-" + std::to_string(n) + extension);
      output = (fs::path(outputDir) / numbered).string();
    }
    items.push_back({input.string(), output});
  };
  for (const std::string& input : inputs) {
    std::error_code error;
    if (fs::is_directory(input, error)) {
      std::vector<fs::path> found;
      for (auto it = fs::recursive_directory_iterator(input, fs::directory_options::skip_permission_denied, error);
           it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && isWorkbookName(it->path())) found.push_back(it->path());
      }
      std::sort(found.begin(), found.end());
      // The path under the folder as the walk spelled it: fs::relative would follow a
      // symbolic link to where its target lies, and the output would leave outputDir
      // (and could overwrite the target itself).
      for (const fs::path& file : found) {
        fs::path relative = file.lexically_relative(input);
        if (relative.empty() || *relative.begin() == "..") relative = file.filename();
        add(file, relative);
      }
    } else {
      add(input, fs::path(input).filename());
    }
  }
  return items;
}

int runBatch(const std::vector<BatchItem>& items, int workers, const char* verb, const BatchWork& work) {
  bool progress = ::isatty(STDERR_FILENO) != 0;
  std::map<pid_t, Running> running;
  std::vector<std::pair<std::size_t, std::string>> failures;
  std::size_t next = 0, done = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  while (next < items.size() || !running.empty()) {
    while (next < items.size() && running.size() < static_cast<std::size_t>(workers)) {
      int messages = memfd_create("qvorn-batch", 0);
      pid_t pid = ::fork();
      if (pid == 0) {
        if (messages >= 0) ::dup2(messages, STDERR_FILENO);
        std::error_code error;
        fs::create_directories(fs::path(items[next].output).parent_path(), error);
        int status = work(items[next]);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
      }
      if (pid < 0) {
        failures.push_back({next, "cannot start a worker process"});
        if (messages >= 0) ::close(messages);
        ++next;
        ++done;
        continue;
      }
      running[pid] = {next++, messages};
    }
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) break;
    auto it = running.find(pid);
    if (it == running.end()) continue;
    std::string message = it->second.messages >= 0 ? readAll(it->second.messages) : std::string();
    if (it->second.messages >= 0) ::close(it->second.messages);
    // A worker's message reads "qvorn: FILE: reason"; the summary names the file itself.
    for (const std::string& prefix : {"qvorn: " + items[it->second.item].input + ": ", std::string("qvorn: ")}) {
      if (message.rfind(prefix, 0) == 0) {
        message.erase(0, prefix.size());
        break;
      }
    }
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
      if (WIFSIGNALED(status)) message = "the worker stopped on signal " + std::to_string(WTERMSIG(status));
      failures.push_back({it->second.item, message.empty() ? "failed" : message});
    }
    running.erase(it);
    ++done;
    if (progress) drawProgress(done, items.size(), failures.size());
  }
  if (progress) std::fprintf(stderr, "\n");
  std::sort(failures.begin(), failures.end());
  std::fprintf(stderr, "%s %zu, failed %zu\n", verb, items.size() - failures.size(), failures.size());
  for (const auto& [item, reason] : failures) std::fprintf(stderr, "  %s: %s\n", items[item].input.c_str(), reason.c_str());
  return failures.empty() ? kExitOk : kExitFailure;
}

}  // namespace qvorn::cli
