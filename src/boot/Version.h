// The program's fixed identification and usage texts.
#pragma once

namespace tovan {

constexpr const char* version_text = "2.7.8.3.1";
constexpr const char* build_tag = "demo10-2026-11-10";
constexpr const char* banner_format = "TOVAN 2 clone -- %s (%s)\n";
// The version number is written out again here, so it has to change together with version_text.
constexpr const char* version_format = "TOVAN/Dezo 2.7.8.3.1 (%s)\n";
constexpr const char* usage_line_1 = "Usage: tovan-view [options] [script]";
constexpr const char* usage_line_2 = "  -s file   run script\n  -q        quiet\n  --do code run code";
constexpr const char* prompt_text = ">> ";
constexpr const char* result_format = "== %s\n";
// Filled by report_script_error with id, arg1 and arg2 in that order; an empty argument still
// leaves its separating space.
constexpr const char* error_format = "** Script error: %s %s %s\n";

} // namespace tovan
