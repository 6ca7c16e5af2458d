#pragma once

#include <ctime>

namespace TS50 {

// A broken-down time as the clock callbacks hand it out; month 1 to 12, weekday 0 (Sunday) to 6.
inline std::tm CalendarTime(int year, int month, int day, int weekday, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_wday = weekday;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

}  // namespace TS50
