/*
 * Keeps the latest mouse position and mirrors it, with the step from the previous one, into a
 * script table. Init may be repeated, as it first drops the handle it holds; without a table,
 * moves still update the position.
 */
#include "game/application.h"

#include "core/app/lua_wrappers.h"
#include "core/base/log.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {
namespace {

// The one application object, alive from static initialisation to the end of the process.
Application gApplicationObject;

}  // namespace

Application::~Application() { Release(); }

void Application::Init() {
  Release();
  current_ = TPoint();
  previous_ = TPoint();
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
  if (script != nullptr) table_ = script->GetGlobalTable("gApplication");
  if (table_ == nullptr) DebugLog("Application::Init: gApplication is not a table; the scripts do not see the mouse");
}

void Application::OnMouseMove(const TPoint& position) {
  current_ = position;
  if (table_ != nullptr) {
    table_->SetNumber("MouseX", position.x);
    table_->SetNumber("MouseY", position.y);
    // Moves to (10, 5) and then (14, 3) give the deltas 4 and -2; the first move after Init is
    // measured from (0, 0).
    table_->SetNumber("MouseDeltaX", position.x - previous_.x);
    table_->SetNumber("MouseDeltaY", position.y - previous_.y);
  }
  previous_ = position;
}

void Application::Release() {
  delete table_;
  // Clearing the pointer lets Release run again, from Init or the destructor.
  table_ = nullptr;
}

}  // namespace TS50
