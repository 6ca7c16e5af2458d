// The platform object: construction, the single-instance lock, data folders and time.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "core/app/portal_bridge.h"
#include "core/app/string_table.h"
#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/render_host.h"
#include "platform/flash_host.h"
#include "platform/platform.h"
#include "platform/platform_render_host.h"
#include "sys/os/clock.h"

namespace TS50 {

// Programs that define no version of their own (the tests) read 1.0.0.0.
__attribute__((weak)) extern const TExecutableVersion kExecutableVersion = {1, 0, 0, 0};

namespace {

TWinPlatform* gPlatform = nullptr;

// Longest lock-file name taken from the game's identity.
constexpr int kMaxLockNameLength = 200;

// The folder the lock file lives in: the user's runtime folder, else the temporary folder.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : temporary.string();
}

// A data folder as GetAppDataFolder and GetDesktopFolder give it; "" when the lookup fails.
template <class Lookup>
TString ReadFolder(Lookup lookup) {
  char buffer[PATH_MAX];
  return lookup(buffer, static_cast<int>(sizeof(buffer))) == 0 ? TString(buffer) : TString();
}

void RemoveTrailingSlash(TString* folder) {
  if (folder->NotEmpty() && folder->CharAt(-1) == '/') folder->Erase(-1, 1);
}

}  // namespace

std::unique_ptr<TWinPlatform> TWinPlatform::Create(const TStartOptions& startOptions, bool allowMultiple,
                                                   std::unique_ptr<winfw::WindowBackend> backend) {
  std::srand((static_cast<uint32_t>(GetMonotonicMs()) * 8627u) % 104729u);
  return std::make_unique<TWinPlatform>(startOptions, allowMultiple, std::move(backend));
}

TWinPlatform::TWinPlatform(const TStartOptions& startOptions, bool allowMultiple,
                           std::unique_ptr<winfw::WindowBackend> backend)
    : startOptions_(startOptions),
      assetManager_(std::make_unique<TAssetManager>()),
      stringTable_(std::make_unique<TStringTable>()),
      moviePlayer_(std::make_unique<TNullMoviePlayer>()),
      framework_(std::move(backend)),
      renderHost_(std::make_unique<TPlatformRenderHost>(*this)) {
  programFolder_ = GetSetting("programdir", "");
  exePath_ = GetSetting("exepath", "");
  startupFolder_ = GetSetting("startupdir", "");
  internalName_ = GetSetting("internalname", "TessalineGame");
  gameName_ = GetSetting("gamename", "Tessaline Application");
  if (!allowMultiple) {
    // The game is its data folder: copies started from different folders share it, and its log.
    const TString dataFolder = GetAppDataFolderPath(false, gameName_.CStr());
    TakeInstanceLock(dataFolder.NotEmpty() ? dataFolder : gameName_);
  }

  assetsFolder_ = programFolder_ + "assets/";
  SetAssetsFolder(assetsFolder_);
  startTime_ = GetMonotonicMs();
  userFolder_ = programFolder_;
  commonFolder_ = programFolder_;
  desktopFolder_ = programFolder_;
  GetExeVersion();
  // The software device draws on one thread per core unless the settings cap it (1: the calling thread).
  framework_.SetRasterThreadLimit(static_cast<unsigned>(
      GetSettingInt("maxrasterthreads", 0, 0, std::numeric_limits<int>::max(), TOutOfRange::kSaturate)));

  gPlatform = this;
  TRenderHost::Install(renderHost_.get());
  SetMovieHostFactory(&CreateFlashHost);
}

TWinPlatform::~TWinPlatform() {
  // The subsystems behind the links are gone by now; the device's last events must not reach them.
  links_ = TPlatformLinks{};
  cursorTexture_.reset();
  if (instanceLock_ >= 0) close(instanceLock_);
  framework_.DestroyWindow();
  if (&TRenderHost::Get() == renderHost_.get()) TRenderHost::Install(nullptr);
  if (gPlatform == this) {
    SetMovieHostFactory(nullptr);
    gPlatform = nullptr;
  }
}

TWinPlatform* TWinPlatform::GetInstance() { return gPlatform; }

void TWinPlatform::SetMoviePlayer(std::unique_ptr<TMoviePlayer> player) {
  moviePlayer_ = player != nullptr ? std::move(player) : std::make_unique<TNullMoviePlayer>();
}

void TWinPlatform::DeleteAssetManager() { assetManager_.reset(); }

void TWinPlatform::DeleteStringTable() { stringTable_.reset(); }

// One copy per game: the lock file is named after the game's identity (lower-cased, without
// separators). Another copy holding it ends this process; a lock that cannot be checked lets it run.
void TWinPlatform::TakeInstanceLock(const TString& identity) {
  TString base = identity;
  base.ToLower();
  base.Replace("/", "", kAll).Replace("\\", "", kAll).Replace(":", "", kAll);
  if (base.Length() > kMaxLockNameLength) base = base.Substring(-kMaxLockNameLength);
  const std::string path = LockFolder() + "/" + base.CStr() + "_MUTEX";
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    DebugLog(TString::Format("Single-instance lock %s could not be opened", path.c_str()));
    return;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      DebugLog("Another copy of the program is running: exiting");
      // The log of the running copy is left alone, so the terminal is the one place to say it.
      std::fprintf(stderr, "%s is already running\n", gameName_.CStr());
      std::exit(0);
    }
    DebugLog(TString::Format("Single-instance lock %s could not be taken", path.c_str()));
    close(descriptor);
    return;
  }
  instanceLock_ = descriptor;
}

void TWinPlatform::GetExeVersion() {
  version_ = TString::Format("%d.%d.%d.%d", kExecutableVersion.major, kExecutableVersion.minor,
                             kExecutableVersion.build, kExecutableVersion.revision);
}

void TWinPlatform::SetupDirectories(const TString& gameName) {
  if (!hosted_ || IsPortalPlayerMode()) {
    userFolder_ = ReadFolder([&](char* buffer, int size) {
      return GetAppDataFolder(false, gameName.CStr(), buffer, size);
    });
    commonFolder_ = ReadFolder([&](char* buffer, int size) {
      return GetAppDataFolder(true, gameName.CStr(), buffer, size);
    });
    desktopFolder_ = ReadFolder([](char* buffer, int size) { return TS50::GetDesktopFolder(buffer, size); });
    // A data folder that cannot be made (its root is a file, say) is still where the log and the
    // preferences belong: they fail there, saying why, and the game runs on without them.
    if (userFolder_.IsEmpty()) userFolder_ = GetAppDataFolderPath(false, gameName.CStr());
    if (commonFolder_.IsEmpty()) commonFolder_ = userFolder_;
    if (desktopFolder_.IsEmpty()) desktopFolder_ = userFolder_;
  }
  RemoveTrailingSlash(&userFolder_);
  RemoveTrailingSlash(&commonFolder_);

  if (startOptions_.hasWorkingFolder) {
    const TString& workingFolder = startOptions_.workingFolder;
    DebugLog(TString::Format("Switching current directory to: %s", workingFolder.CStr()));
    if (chdir(workingFolder.CStr()) != 0) {
      DebugLog(TString::Format("Could not switch current directory to: %s", workingFolder.CStr()));
    }
  }

  SetSetting("userdata", userFolder_);
  SetSetting("commondata", commonFolder_);
  SetSetting("workingdir", assetsFolder_);
}

int TWinPlatform::GetTime() const {
  return TimeDiff(TimeDiff(GetMonotonicMs(), startTime_), PortalGetPausedTotal());
}

void TWinPlatform::SetHosted(bool hosted, bool hostingTest) {
  hosted_ = hosted;
  hostingTest_ = hostingTest;
}

bool TWinPlatform::IsPortalPlayerMode() const { return startOptions_.portalPlayer; }

void TWinPlatform::SetGameCallbacks(TDrawCallback draw, TUpdateCallback update, TEventCallback event,
                                    TShutdownCallback shutdown) {
  drawCallback_ = std::move(draw);
  updateCallback_ = std::move(update);
  eventCallback_ = std::move(event);
  shutdownCallback_ = std::move(shutdown);
}

}  // namespace TS50
