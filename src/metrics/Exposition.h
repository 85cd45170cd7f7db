#pragma once

#include <QStringView>
#include <cstdint>
#include <string>
#include <string_view>

#include "metrics/MetricsSnapshot.h"

namespace hv {

// The text exposition format 0.0.4 of the snapshot: what GET /metrics serves and
// --once --format=prometheus prints. Written straight into one string reserved for it; any
// thread (it reads only the snapshot).
std::string expositionText(const MetricsSnapshot& snapshot);

// The pieces the text is made of, each appended to `out`.
namespace exposition {

// A label value: UTF-8 with backslash, double quote and line feed escaped. A lone surrogate
// in the UTF-16 text becomes "?", as QString::toUtf8() writes it, so the output is valid UTF-8
// and a title reads the same here as in the program's other outputs.
void appendLabelValue(std::string& out, QStringView value);
void appendLabelValue(std::string& out, std::string_view utf8);
// A HELP line's text: backslash and line feed escaped (a quote is not, in HELP).
void appendHelpText(std::string& out, std::string_view text);
// A sample value as Prometheus reads it: NaN, +Inf, -Inf; a whole number below 2^53 without
// exponent or decimal point; anything else the shortest text that reads back exactly.
void appendValue(std::string& out, double value);
void appendValue(std::string& out, std::int64_t value);
// Microseconds as seconds in exact decimal ("0.001234", "1.5", "0").
void appendMicrosAsSeconds(std::string& out, std::int64_t micros);

}  // namespace exposition

}  // namespace hv
