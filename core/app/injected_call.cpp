#include "core/app/injected_call.h"

#include <memory>
#include <utility>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script.h"

namespace TS50 {
namespace {

// The call InjectCall waits on. A wrapped call that ends while its InjectCall still runs finds its
// record here by number; one that ends later (it waited, or was queued) finds none.
struct TInjectedCall {
  unsigned number;
  std::unique_ptr<TLuaObjectWrapper> result;  // set when the call ended
};
TInjectedCall* gInjectedCall = nullptr;
unsigned gInjectedCallCount = 0;

// The wrapper InjectCall hands over: calls upvalue 1 and, while the InjectCall numbered upvalue 2 runs,
// records the first result there.
int RunInjectedCall(lua_State* L) {
  lua_settop(L, 0);
  lua_pushvalue(L, lua_upvalueindex(1));
  LuaCall(L, 0, 1);
  const auto number = static_cast<unsigned>(lua_tonumber(L, lua_upvalueindex(2)));
  if (gInjectedCall != nullptr && gInjectedCall->number == number) {
    lua_pushvalue(L, -1);
    gInjectedCall->result = std::make_unique<TLuaObjectWrapper>(L);
  }
  return 1;
}

}  // namespace

bool InjectCall(TScript& script) {
  lua_State* L = script.GetLuaState();
  LuaReserve(L, 2);
  TInjectedCall call{++gInjectedCallCount, nullptr};
  lua_pushnumber(L, call.number);
  lua_pushcclosure(L, &RunInjectedCall, 2);
  const TLuaFunction wrapped(L);
  wrapped.Push(L);
  TInjectedCall* outer = std::exchange(gInjectedCall, &call);
  // A script that declines leaves the call to be made here, as TScript::RunFunction makes it.
  if (!script.InjectFunction()) {
    wrapped.Push(L);
    if (LuaCallWithAlert(L, 0, 0) != 0) lua_pop(L, 1);
  }
  gInjectedCall = outer;
  if (!call.result) return false;
  lua_State* innermost = script.GetLuaState();
  LuaReserve(innermost, 1);
  call.result->Push(innermost);
  return true;
}

}  // namespace TS50
