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
#include "write_failure.h"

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

std::string folderOf(const BatchItem& item) { return fs::path(item.output).parent_path().string(); }

struct UnmadeFolder {
  std::string reason;
  std::size_t files = 0;  // the items it would have held
};

struct OutputFolders {
  std::map<std::string, UnmadeFolder> unmade;  // the uppermost folders that cannot be made
  std::map<std::string, std::string> blocked;  // every folder not made -> its entry in `unmade`
};

// Makes the output folders of all items, each once, before any work starts. A folder
// under one that cannot be made is not tried: it counts for the one above.
OutputFolders makeOutputFolders(const std::vector<BatchItem>& items) {
  std::set<std::string> folders;  // in order, so a folder comes before those inside it
  for (const BatchItem& item : items) folders.insert(folderOf(item));
  OutputFolders result;
  for (const std::string& folder : folders) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) continue;
    auto above = std::find_if(result.unmade.begin(), result.unmade.end(), [&](const auto& entry) {
      return folder.starts_with(entry.first) && folder[entry.first.size()] == '/';
    });
    if (above != result.unmade.end()) {
      result.blocked[folder] = above->first;
      continue;
    }
    fs::create_directories(folder, error);
    if (error) {
      result.unmade[folder].reason = writeFailureTextOfErrno(folder, error.value());
      result.blocked[folder] = folder;
    }
  }
  return result;
}

// A worker's lines read "qvorn: FILE: text"; the summary names the file itself.
std::string withoutPrefixes(const std::string& message, const std::string& input) {
  std::string out;
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find('\n', start);
    std::string line = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (const std::string& prefix : {"qvorn: " + input + ": ", std::string("qvorn: ")}) {
      if (line.rfind(prefix, 0) == 0) {
        line.erase(0, prefix.size());
        break;
      }
    }
    out += (out.empty() ? "" : "\n    ") + line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void drawProgress(std::size_t done, std::size_t total, std::size_t failed) {
  constexpr int kWidth = 30;
  int filled = total ? static_cast<int>(done * kWidth / total) : kWidth;
  std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu%s", filled, "##############################", kWidth - filled, "", done,
               total, failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
  std::fflush(stderr);
}

}  // namespace

std::optional<BatchOptions> batchOptions(std::string_view command, const ParsedArguments& parsed) {
  BatchOptions options;
  if (const std::string* workers = parsed.value("--jobs")) {
    std::optional<long> n = countOption(command, "-j", *workers, 1, 256);
    if (!n) return std::nullopt;
    options.workers = static_cast<int>(*n);
  }
  const std::string* outputDir = parsed.value("--out");
  if (outputDir == nullptr || outputDir->empty()) {
    usageError(command, "--out needs a folder");
    return std::nullopt;
  }
  options.outputDir = *outputDir;
  options.quiet = parsed.has("--quiet");
  if (parsed.operands.empty()) {
    usageError(command, "--out DIR needs the files or folders to convert");
    return std::nullopt;
  }
  return options;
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

int runBatch(const std::vector<BatchItem>& items, const BatchOptions& options, const char* verb,
             const BatchWork& work) {
  bool progress = !options.quiet && ::isatty(STDERR_FILENO) != 0;
  std::map<pid_t, Running> running;
  std::vector<std::pair<std::size_t, std::string>> failures;
  OutputFolders folders = makeOutputFolders(items);
  std::vector<std::pair<std::size_t, std::string>> warnings;  // of the items that succeeded
  std::size_t next = 0, done = 0, notStarted = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  while (next < items.size() || !running.empty()) {
    while (next < items.size() && running.size() < static_cast<std::size_t>(options.workers)) {
      // A file whose folder could not be made is not tried: the summary names the folder once.
      if (auto folder = folders.blocked.find(folderOf(items[next])); folder != folders.blocked.end()) {
        ++folders.unmade[folder->second].files;
        ++notStarted;
        ++next;
        ++done;
        continue;
      }
      int messages = memfd_create("qvorn-batch", 0);
      pid_t pid = ::fork();
      if (pid == 0) {
        if (messages >= 0) ::dup2(messages, STDERR_FILENO);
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
    message = withoutPrefixes(message, items[it->second.item].input);
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok && !message.empty()) warnings.push_back({it->second.item, message});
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
  std::size_t failed = failures.size() + notStarted;
  // Quiet: the failures only, and nothing at all when there are none.
  if (!options.quiet) {
    std::fprintf(stderr, "%s %zu, failed %zu\n", verb, items.size() - failed, failed);
  } else if (failed > 0) {
    std::fprintf(stderr, "failed %zu of %zu\n", failed, items.size());
  }
  for (const auto& [folder, why] : folders.unmade) {
    std::fprintf(stderr, "  %s: cannot make the folder: %s (%zu %s not written)\n", folder.c_str(), why.reason.c_str(),
                 why.files, why.files == 1 ? "file" : "files");
  }
  for (const auto& [item, reason] : failures) std::fprintf(stderr, "  %s: %s\n", items[item].input.c_str(), reason.c_str());
  std::sort(warnings.begin(), warnings.end());
  for (const auto& [item, text] : warnings) std::fprintf(stderr, "  %s: %s\n", items[item].input.c_str(), text.c_str());
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace qvorn::cli
