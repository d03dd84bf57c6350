#pragma once

// A chart: an embedded one (a chart drawing object of a sheet refers to it by index) or the
// one of a chart sheet. The model keeps what the writers need to draw it again.

#include <cstdint>
#include <string>
#include <vector>

namespace qvorn::model {

struct CChart {
  friend bool operator==(const CChart&, const CChart&) = default;
};

}  // namespace qvorn::model
