// The setting "animreadoldscript", read once per process by each of its two readers: the choice of
// file (".anm" files are read only when it is set) and the XML reader (the "script" element).
#pragma once

namespace TS50 {

bool ReadsOldAnimationFormat();
bool ReadsScriptElement();

}  // namespace TS50
