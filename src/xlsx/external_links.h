#pragma once

// The other files the workbook's formulas refer into, one xl/externalLinks/externalLinkN.xml
// each (the file's sheets, the names used from it and the values cached of its cells)
// with a relationship to the file.
// Formulas name such a file by its number, "[N]Sheet!A1" or "[N]!Name".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/workbook.h"

namespace qvorn::xlsx {

struct ExternalLink {
  std::string path;                 // as formulas spell it: "dir\file.xls" or "file.xls"
  std::vector<std::string> sheets;  // the file's sheet names
  std::vector<std::string> names;   // its names the workbook uses
  const std::vector<model::CachedSheet>* cache = nullptr;  // the values cached of its sheets
};

// The workbook's other files in the order of its tables; link N is at N - 1.
std::vector<ExternalLink> externalLinksOf(const CWorkbook& workbook);

// The 1-based number of the link whose path is `path` (ASCII letters in any case).
std::optional<std::size_t> externalLinkNumber(const std::vector<ExternalLink>& links, std::string_view path);

// The relationship target of a file at `path` (a Windows path, absolute or relative to
// the workbook): a file URI for a volume or share, else a relative URI path.
std::string externalLinkTarget(std::string_view path);

}  // namespace qvorn::xlsx
