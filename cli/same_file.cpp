#include "same_file.h"

#include <sys/stat.h>

#include <cstdio>

namespace qvorn::cli {

bool isSameFile(const std::string& input, const std::string& output) {
  struct stat in {};
  struct stat out {};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool refuseOutputThatIsInput(const std::string& input, const std::string& output) {
  if (!isSameFile(input, output)) return false;
  std::fprintf(stderr, "qvorn: %s: is the input file %s; name another output (the input is left as it is)\n",
               output.c_str(), input.c_str());
  return true;
}

}  // namespace qvorn::cli
