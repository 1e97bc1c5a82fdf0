#pragma once
// The program's one trace function. Core code and the user interface both
// write through it; nothing here is ever shown to the user.
//
// Lines go to stderr when the category is enabled by the KORVATH_TRACE
// environment variable: "1" or "all" enables everything, otherwise it is a
// comma-separated list of categories ("hid,device"). Tests install a sink to
// capture lines regardless of that setting.
#include <functional>
#include <string>
#include <string_view>

namespace korvath {

using TraceSink = std::function<void(std::string_view category, std::string_view line)>;

void Trace(std::string_view category, std::string_view line);

// Installs a sink that receives every line; an empty sink restores the default.
// Returns the previous sink.
TraceSink SetTraceSink(TraceSink sink);

}  // namespace korvath
