#pragma once

// The module's names for the model's date formats and serial numbers.

#include "model/date_format.h"

namespace qvorn::python {

using model::CalendarValue;
using model::calendarOfSerial;
using model::DateKind;
using model::dateKindOfFormat;
using model::serialOfDay;

}  // namespace qvorn::python
