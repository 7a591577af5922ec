#pragma once

#include <string>

#include "decode/recording_record.h"

namespace decode {

// --report-json: one JSON object a line for each recording, its fields as tulma-decode(1)
// lists them. The line ends with '\n'.
std::string jsonReportLine(const RecordingRecord& record);

// `text` as a JSON string, quotes and all; bytes that are no UTF-8 are written as U+FFFD.
std::string jsonString(const std::string& text);

} // namespace decode
