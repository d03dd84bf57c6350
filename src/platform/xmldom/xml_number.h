#pragma once

// The text of numeric values in the document: integers in decimal, doubles in the
// shortest decimal form that reads back as the same double (a full stop as the decimal
// separator, exponent form where it is shorter: 1.5, 0.001, 1e+20). The values that are
// not numbers get the XML Schema spellings NaN, INF and -INF.

#include <cstdint>
#include <string>

namespace qvorn::xmldom {

void appendInteger(std::string& out, std::int64_t value);
void appendDouble(std::string& out, double value);

}  // namespace qvorn::xmldom
