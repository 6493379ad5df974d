// Timestamps of hiscore records (every month has 31 days) and their date and time texts.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

int64_t MakeTimestamp();
std::string TimeText(int64_t ts);
std::string DateText(int64_t ts);

}  // namespace fw
