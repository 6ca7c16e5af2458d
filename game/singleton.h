// The game's singletons: one static pointer per class, set while its one object exists. The game's
// static objects (the application, the cursor, the Lua table holders) and its tasks derive from it.
#pragma once

namespace Morvantic::Core {

template <class T>
class Singleton {
 public:
  // The object, or null while there is none.
  static T* GetInstance() { return instance_ != nullptr ? static_cast<T*>(instance_) : nullptr; }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  // The base is kept, not T: T is not built yet, and the accessor converts once it is, which also
  // finds the whole object where the singleton is not the first base.
  Singleton() { instance_ = this; }
  virtual ~Singleton() { instance_ = nullptr; }

 private:
  static inline Singleton* instance_ = nullptr;
};

}  // namespace Morvantic::Core
