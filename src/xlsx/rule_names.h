#pragma once

// The package's names for the kinds, comparisons and error styles of data validation and
// conditional format rules, and for filter comparisons, in the model's numbering: one table
// for the reader and the writers.

namespace qvorn::xlsx {

// CDataValidation::Type.
inline constexpr const char* kValidationTypes[] = {"none", "whole", "decimal", "list",
                                                   "date", "time", "textLength", "custom"};
// CDataValidation::Operator; conditional format rules number the same ones from 1.
inline constexpr const char* kRuleOperators[] = {"between",     "notBetween", "equal",
                                                 "notEqual",    "greaterThan", "lessThan",
                                                 "greaterThanOrEqual", "lessThanOrEqual"};
// CDataValidation::ErrorStyle.
inline constexpr const char* kErrorStyles[] = {"stop", "warning", "information"};
// BIFF's filter comparisons 1 to 6 (CFilterCriterion::Comparison), from index 1.
inline constexpr const char* kFilterOperators[] = {"",         "lessThan",           "equal", "lessThanOrEqual",
                                                   "greaterThan", "notEqual", "greaterThanOrEqual"};

// CIconSet::set.
inline constexpr const char* kIconSets[] = {"3Arrows",     "3ArrowsGray", "3Flags",        "3TrafficLights1", "3TrafficLights2",
                                            "3Signs",      "3Symbols",    "3Symbols2",     "4Arrows",         "4ArrowsGray",
                                            "4RedToBlack", "4Rating",     "4TrafficLights", "5Arrows",        "5ArrowsGray",
                                            "5Rating",     "5Quarters"};
// CConditionValue::Kind, by its number.
inline constexpr const char* kConditionValueKinds[] = {"", "num", "min", "max", "percent", "percentile", "", "formula"};

// CConditionalRule::kind, from 1.
inline constexpr const char* kRuleKinds[] = {"",           "top10",           "aboveAverage",   "containsText",
                                             "notContainsText", "beginsWith", "endsWith",       "timePeriod",
                                             "duplicateValues", "uniqueValues", "containsBlanks", "notContainsBlanks",
                                             "containsErrors",  "notContainsErrors"};
// The text rules' operator attribute, by kind (3 to 6).
inline constexpr const char* kTextOperators[] = {"containsText", "notContains", "beginsWith", "endsWith"};
// CConditionalRule::timePeriod.
inline constexpr const char* kTimePeriods[] = {"today",    "yesterday", "tomorrow",  "last7Days", "thisMonth",
                                               "lastMonth", "nextMonth", "thisWeek", "lastWeek",  "nextWeek"};

}  // namespace qvorn::xlsx
