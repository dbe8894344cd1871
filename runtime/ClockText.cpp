// Date and time text of the engine's debug log: "mm-dd-yyyy" and "hh:mm:ss" of the local clock.
#include "runtime/ClockText.h"

#include <cstdio>

namespace rt {

std::string logDate(const std::tm& when)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", when.tm_mon + 1, when.tm_mday, when.tm_year + 1900);
    return buf;
}

std::string logTime(const std::tm& when)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);
    return buf;
}

std::string logDateTime(const std::tm& when) { return logDate(when) + " " + logTime(when); }

std::string logDateTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return logDateTime(local);
}

} // namespace rt
