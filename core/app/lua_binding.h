#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/app/lua_stack.h"
#include "core/base/string.h"

namespace TS50 {

class TLuaTable;

// Native functions and member functions become Lua globals as native closures
// whose first upvalue is a full userdata holding the target (the "block"); a
// trampoline per signature converts the Lua arguments, calls the target and
// pushes its result. Arguments are never type-checked: a missing or wrongly
// typed one becomes 0, false, "" or null (see lua_stack.h for the numbers).
// A TLuaTable* argument is valid during the call and until the owning script
// next enters Lua; the target must not keep it (it copies it if needed).
//
// Register in the globals of the state the script's bindings use
// (TScript::GetLuaState). `extraUpvalues` values on top of the stack become
// upvalues 2 and on of the closure.

// The block of the running bound closure.
void* LuaGetBoundFunction(lua_State* L);

// Pushes a closure of `trampoline` over a copy of `block` and stores it in the
// global `name`.
void LuaRegisterClosure(lua_State* L, const char* name, lua_CFunction trampoline, const void* block,
                        std::size_t blockSize, int extraUpvalues);

// The TLuaTable handed to a bound function for one argument, and its release
// when the call is over (deferred to the owning script, or at once without one).
TLuaTable* LuaNewTableArgument(lua_State* L, int index);
void LuaReleaseTableArgument(TLuaTable* table);

namespace lua_binding_detail {

// One converted argument, alive for the duration of the call.
template <class T>
struct TArg;

template <>
struct TArg<bool> {
  TArg(lua_State* L, int index) : value(lua_toboolean(L, index) != 0) {}
  bool Get() const { return value; }
  bool value;
};
template <>
struct TArg<int> {
  TArg(lua_State* L, int index) : value(LuaToInt(L, index)) {}
  int Get() const { return value; }
  int value;
};
template <>
struct TArg<unsigned> {
  TArg(lua_State* L, int index) : value(LuaToUnsigned(L, index)) {}
  unsigned Get() const { return value; }
  unsigned value;
};
template <>
struct TArg<float> {
  TArg(lua_State* L, int index) : value(LuaToFloat(L, index)) {}
  float Get() const { return value; }
  float value;
};
template <>
struct TArg<double> {
  TArg(lua_State* L, int index) : value(static_cast<double>(lua_tonumber(L, index))) {}
  double Get() const { return value; }
  double value;
};
template <>
struct TArg<TString> {
  TArg(lua_State* L, int index) : value(LuaToString(L, index)) {}
  const TString& Get() const { return value; }
  TString value;
};
template <>
struct TArg<const char*> {
  TArg(lua_State* L, int index) : value(lua_tolstring(L, index, nullptr)) {}
  const char* Get() const { return value; }
  const char* value;
};
template <>
struct TArg<TLuaTable*> {
  TArg(lua_State* L, int index) : value(LuaNewTableArgument(L, index)) {}
  TArg(TArg&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
  ~TArg() {
    if (value != nullptr) LuaReleaseTableArgument(value);
  }
  TLuaTable* Get() const { return value; }
  TLuaTable* value;
};

// The argument kind of a parameter: `const TString&` converts as TString.
template <class T>
using TArgOf = TArg<std::conditional_t<std::is_pointer_v<T>, T, std::remove_cvref_t<T>>>;

inline void PushResult(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
inline void PushResult(lua_State* L, int value) { LuaPushInt(L, value); }
inline void PushResult(lua_State* L, unsigned value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
inline void PushResult(lua_State* L, float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
inline void PushResult(lua_State* L, double value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
inline void PushResult(lua_State* L, const TString& value) { LuaPushString(L, value); }

// Converts the arguments at stack indexes 1..n (in that order), calls, pushes
// the result; returns the number of values pushed.
template <class R, class... A, class F, std::size_t... I>
int Invoke(lua_State* L, const F& call, std::index_sequence<I...>) {
  std::tuple<TArgOf<A>...> args{TArgOf<A>(L, static_cast<int>(I) + 1)...};
  if constexpr (std::is_void_v<R>) {
    call(std::get<I>(args).Get()...);
    return 0;
  } else {
    PushResult(L, call(std::get<I>(args).Get()...));
    return 1;
  }
}

// Every bound function runs as a native call of the script that called it (see TLuaNativeCall).
template <class F>
int RunNativeCall(lua_State* L, const F& body) {
  TLuaNativeCall call(L);
  return call.Return(body());
}

template <class T>
T ReadBlock(lua_State* L) {
  static_assert(std::is_trivially_copyable_v<T>);
  T block;
  std::memcpy(&block, LuaGetBoundFunction(L), sizeof(T));
  return block;
}

template <class R, class... A>
int FreeTrampoline(lua_State* L) {
  const auto function = ReadBlock<R (*)(A...)>(L);
  return RunNativeCall(L, [&] {
    return Invoke<R, A...>(L, [function](auto&&... args) -> R { return function(args...); },
                           std::index_sequence_for<A...>{});
  });
}

template <class C, class M>
struct TMemberBlock {
  C* object;
  M member;
};

template <class C, class M, class R, class... A>
int MemberTrampoline(lua_State* L) {
  const auto block = ReadBlock<TMemberBlock<C, M>>(L);
  return RunNativeCall(L, [&] {
    return Invoke<R, A...>(
        L, [&block](auto&&... args) -> R { return (block.object->*block.member)(args...); },
        std::index_sequence_for<A...>{});
  });
}

int RawTrampoline(lua_State* L);

template <class C>
int RawMemberTrampoline(lua_State* L) {
  const auto block = ReadBlock<TMemberBlock<C, int (C::*)(lua_State*)>>(L);
  return RunNativeCall(L, [&] { return (block.object->*block.member)(L); });
}

}  // namespace lua_binding_detail

template <class R, class... A>
void LuaRegisterFunction(lua_State* L, const char* name, R (*function)(A...), int extraUpvalues = 0) {
  LuaRegisterClosure(L, name, &lua_binding_detail::FreeTrampoline<R, A...>, &function, sizeof(function),
                     extraUpvalues);
}

template <class C, class R, class... A>
void LuaRegisterMember(lua_State* L, const char* name, C* object, R (C::*member)(A...),
                       int extraUpvalues = 0) {
  using TMember = R (C::*)(A...);
  const lua_binding_detail::TMemberBlock<C, TMember> block{object, member};
  LuaRegisterClosure(L, name, &lua_binding_detail::MemberTrampoline<C, TMember, R, A...>, &block,
                     sizeof(block), extraUpvalues);
}

template <class C, class R, class... A>
void LuaRegisterMember(lua_State* L, const char* name, const C* object, R (C::*member)(A...) const,
                       int extraUpvalues = 0) {
  using TMember = R (C::*)(A...) const;
  const lua_binding_detail::TMemberBlock<const C, TMember> block{object, member};
  LuaRegisterClosure(L, name, &lua_binding_detail::MemberTrampoline<const C, TMember, R, A...>, &block,
                     sizeof(block), extraUpvalues);
}

// Whether the global `name` is still the closure LuaRegisterMember made for this object and member
// (an owner about to die asks before rebinding it).
template <class C, class R, class... A>
bool LuaGlobalIsBoundTo(lua_State* L, const char* name, const C* object, R (C::*member)(A...)) {
  using TMember = R (C::*)(A...);
  if (!LuaReserve(L, 2)) return false;
  LuaGetGlobalRaw(L, name);
  bool bound = false;
  if (lua_tocfunction(L, -1) == &lua_binding_detail::MemberTrampoline<C, TMember, R, A...> &&
      lua_getupvalue(L, -1, 1) != nullptr) {
    lua_binding_detail::TMemberBlock<C, TMember> block;
    std::memcpy(&block, lua_touserdata(L, -1), sizeof(block));
    bound = block.object == object && block.member == member;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return bound;
}

// A function that works on the Lua stack itself and returns its result count.
void LuaRegisterRawFunction(lua_State* L, const char* name, lua_CFunction function, int extraUpvalues = 0);

template <class C>
void LuaRegisterRawMember(lua_State* L, const char* name, C* object, int (C::*member)(lua_State*),
                          int extraUpvalues = 0) {
  const lua_binding_detail::TMemberBlock<C, int (C::*)(lua_State*)> block{object, member};
  LuaRegisterClosure(L, name, &lua_binding_detail::RawMemberTrampoline<C>, &block, sizeof(block),
                     extraUpvalues);
}

}  // namespace TS50
