// Date and time text of the engine's debug log: "mm-dd-yyyy" and "hh:mm:ss" of the local clock.
#pragma once

#include <ctime>
#include <string>

namespace rt {

std::string logDate(const std::tm& when);
std::string logTime(const std::tm& when);
// "mm-dd-yyyy hh:mm:ss" of the given moment.
std::string logDateTime(const std::tm& when);
// The same for the local clock now.
std::string logDateTimeNow();

} // namespace rt
