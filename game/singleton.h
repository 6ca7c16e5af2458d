// The game's singleton base: while an object of T exists, T::GetInstance() answers it. Derive T from
// Singleton<T> (as any of its bases); the object registers itself when built and leaves when destroyed.
#pragma once

namespace Morvantic::Core {

template <class T>
class Singleton {
 public:
  // The living T, or null.
  static T* GetInstance() { return instance_ != nullptr ? static_cast<T*>(instance_) : nullptr; }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  // The base is kept and converted to the whole object when asked for: while the base is being built the
  // object is not a T yet, so converting here would name an object that does not exist.
  Singleton() { instance_ = this; }
  virtual ~Singleton() {
    if (instance_ == this) instance_ = nullptr;
  }

 private:
  static inline Singleton* instance_ = nullptr;
};

}  // namespace Morvantic::Core
