/*
 * Logs failed device calls, telling the render host first when video memory ran out.
 */
#include "core/render/d3d9/device_errors.h"

#include "core/base/error_text.h"
#include "core/base/log.h"
#include "core/render/render_host.h"
#include "sys/video/d3d_results.h"

namespace TS50 {

void ReportDeviceError(video::HRESULT result, std::source_location where) {
  if (result == video::D3DERR_OUTOFVIDEOMEMORY) TRenderHost::Get().OnOutOfVideoMemory();
  // The source name is fixed; only the line follows where.
  DebugLog(FormatDxError(result, ".\\rendererimpl", static_cast<int>(where.line())));
}

}  // namespace TS50
