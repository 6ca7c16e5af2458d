// What the platform object reaches through the application shell: the shell itself, the window system,
// sound, the vector-text rasteriser and the device texture back end. The shell installs the links when
// it takes the platform and takes them back as the services they lead to go away.
#pragma once

#include <memory>

namespace TS50 {

class TAppShell;
class TWinPlatform;

class TShellPlatformLinks {
 public:
  explicit TShellPlatformLinks(TAppShell& shell);
  ~TShellPlatformLinks();
  TShellPlatformLinks(const TShellPlatformLinks&) = delete;
  TShellPlatformLinks& operator=(const TShellPlatformLinks&) = delete;

  void Install(TWinPlatform& platform);
  // Before the window manager is deleted.
  void RemoveWindowSystem(TWinPlatform& platform);
  // Before the shell lets go of the platform.
  void RemoveAll(TWinPlatform& platform);

 private:
  struct TLinks;
  std::unique_ptr<TLinks> links_;
};

}  // namespace TS50
