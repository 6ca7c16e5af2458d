// Reporting of failed device calls by the renderer back end.
#pragma once

#include <source_location>

#include "sys/video/d3d_types.h"

namespace TS50 {

// Running out of video memory first tells the application; then "DX Error: ..." is logged with the
// back end's source name and the line of the failing call.
void ReportDeviceError(video::HRESULT result, std::source_location where = std::source_location::current());

// True when result succeeded; otherwise reports it and answers false.
inline bool CheckDeviceCall(video::HRESULT result, std::source_location where = std::source_location::current()) {
  if (video::SUCCEEDED(result)) return true;
  ReportDeviceError(result, where);
  return false;
}

}  // namespace TS50
