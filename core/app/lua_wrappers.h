#pragma once

#include <lua.hpp>

#include "core/base/math/color.h"
#include "core/base/string.h"

namespace TS50 {

// Keeps one Lua value alive from native code: the value lives in the registry
// under the wrapper's own address, so a wrapper is never copied bitwise or
// moved. Every wrapper works on its universe's main thread, which outlives
// any coroutine it was made in; pushes go to the stack the caller names.
class TLuaObjectWrapper {
 public:
  // Takes the value on top of L's stack (pops it).
  explicit TLuaObjectWrapper(lua_State* L);
  virtual ~TLuaObjectWrapper();
  TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

  // Pushes the value onto `target`, a stack of the same universe.
  void Push(lua_State* target) const;
  bool IsFunction() const { return GetType() == LUA_TFUNCTION; }
  int GetType() const;
  // The universe's main thread.
  lua_State* GetState() const { return L_; }

 protected:
  // A second reference to the value `other` holds.
  explicit TLuaObjectWrapper(const TLuaObjectWrapper& other, int);

  lua_State* L_;
};

// A wrapped function.
class TLuaFunction : public TLuaObjectWrapper {
 public:
  using TLuaObjectWrapper::TLuaObjectWrapper;

  // Calls the function without arguments through the script that owns the
  // universe ("_SCRIPT"), so a returned function starts as its coroutine;
  // without one, in protected mode on the main thread. Leaves `nresults`
  // values on the stack the call ran on (the owning script's innermost stack,
  // or the main thread) when it succeeds, nothing when it fails. Returns the
  // Lua status; a wrapper that holds no function does nothing (status 0).
  int Call(int nresults);
};

// A wrapped table (or, when made by the argument converter, whatever value
// was passed). Reads and writes index the value as Lua does, metamethods
// included; an error raised on the way is logged through "_ALERT" and the
// operation falls back to its default.
class TLuaTable : public TLuaObjectWrapper {
 public:
  using TLuaObjectWrapper::TLuaObjectWrapper;
  // A second reference to the same table, under the same name.
  TLuaTable(const TLuaTable& other) : TLuaObjectWrapper(other, 0), name_(other.name_) {}

  // What the log calls the table ("gShader", "Animaction key"); "Lua table" until named.
  void SetName(const TString& name) { name_ = name; }

  // Push t[key] / t[index] onto `target`; when that is nil nothing is pushed
  // and the result is false.
  bool PushField(lua_State* target, const char* key) const;
  bool PushIndex(lua_State* target, double index) const;

  // A missing field gives the default. A present string field of another
  // type gives "" (numbers convert); a present number field that is neither a
  // number nor a numeric string gives the default too, and is logged once per
  // table name and key.
  TString GetString(const char* key, const TString& defaultValue) const;
  TString GetStringAt(double index, const TString& defaultValue) const;
  double GetNumber(const char* key, double defaultValue) const;
  double GetNumberAt(double index, double defaultValue) const;
  // New wrappers the caller deletes; null when the field has another type.
  TLuaFunction* GetFunction(const char* key) const;
  TLuaTable* GetTable(const char* key) const;
  TLuaTable* GetTableAt(double index) const;
  // A colour table {r, g, b, a}; missing entries, and entries that are not
  // numbers, keep the default's.
  TColor GetColor(const char* key, const TColor& defaultValue) const;
  TColor GetColorAt(double index, const TColor& defaultValue) const;

  void SetString(const TString& key, const TString& value);
  void SetNumber(const TString& key, double value);

  // Iteration in Lua's traversal order. Start with *key null; each call
  // returns a new value wrapper (the caller deletes it) and replaces *key by a
  // new key wrapper (deleting the one passed). At the end both are null.
  TLuaObjectWrapper* Next(TLuaObjectWrapper** key) const;

  // Hands the wrapper to the script that owns the universe, which deletes it
  // the next time it enters Lua (or when it is destroyed). False, and nothing
  // happens, when the universe has no script.
  bool DeleteLater();

 private:
  // Pushes the field onto the main thread; false (nothing pushed) when it is
  // nil or the read failed.
  bool PushFieldHere(const char* key) const;
  bool PushIndexHere(double index) const;
  bool PushLookedUp() const;
  TColor ReadColorOnTop(const TColor& defaultValue) const;
  // The number on top of the main thread (left there), or the default when it
  // is none; `key`, or else `index`, names the field in the log line.
  double NumberOnTop(const char* key, double index, double defaultValue) const;
  void SetField(const TString& key);

  TString name_;
};

}  // namespace TS50
