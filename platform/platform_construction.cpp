// The platform object: construction, the single-instance lock, data folders and time.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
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
#include "sys/os/data_folders.h"
#include "sys/os/instance_lock.h"
#include "sys/os/standard_streams.h"

namespace TS50 {

// Programs that define no version of their own (the tests) read 1.0.0.0.
__attribute__((weak)) extern const TExecutableVersion kExecutableVersion = {1, 0, 0, 0};

namespace {

TWinPlatform* gPlatform = nullptr;

// Longest lock-file name taken from the data folder's path.
constexpr int kMaxLockNameLength = 200;
// The lock file's name in the game's data folder.
constexpr char kDataFolderLockName[] = "instance.lock";

// The data folder made, by its real path (symbolic links followed, "." and ".." gone), which every copy of
// the game that uses the folder reaches alike, whichever way its path was given; the path as given when
// the folder cannot be made.
TString RealDataFolder(const TString& dataFolder) {
  if (dataFolder.IsEmpty() || !CreateFolderPath(dataFolder.CStr())) return dataFolder;
  char real[PATH_MAX];
  return realpath(dataFolder.CStr(), real) != nullptr ? TString(real) : dataFolder;
}

// The lock file in the data folder itself; "" without a data folder.
std::string DataFolderLockPath(const TString& dataFolder) {
  if (dataFolder.IsEmpty()) return std::string();
  return std::string(dataFolder.CStr()) + "/" + kDataFolderLockName;
}

// The lock file of the game whose data folder is `dataFolder` in the user's runtime folder, which the system
// empties at logout, under a name taken from the data folder's real path (lower-cased, without
// separators); "" without a runtime folder.
std::string RuntimeLockPath(const TString& dataFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (dataFolder.IsEmpty() || runtime == nullptr || runtime[0] != '/') return std::string();
  TString base = dataFolder;
  base.ToLower();
  base.Replace("/", "", kAll).Replace("\\", "", kAll).Replace(":", "", kAll);
  if (base.Length() > kMaxLockNameLength) base = base.Substring(-kMaxLockNameLength);
  return std::string(runtime) + "/" + base.CStr() + ".lock";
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
    TakeInstanceLock(GetAppDataFolderPath(false, gameName_.CStr()));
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
  instanceLock_.Release();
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

// One copy per game, and the game is its data folder: the lock is the data folder's, held in the folder
// itself, which every copy of the game uses alike whatever its environment (with or without
// XDG_RUNTIME_DIR, through a symbolic link or by the real path). Another copy holding it ends this process.
// A data folder that cannot hold the lock file (a read-only file system, one without locks, a folder that
// cannot be made) has it kept in the user's runtime folder, named by the data folder's real path, so that
// copies sharing such a folder still find each other there. A lock that can be kept nowhere lets the copy
// run, said once.
void TWinPlatform::TakeInstanceLock(const TString& dataFolder) {
  const TString realFolder = RealDataFolder(dataFolder);
  TString failures;
  for (const auto lockPath : {&DataFolderLockPath, &RuntimeLockPath}) {
    const std::string path = lockPath(realFolder);
    if (path.empty()) continue;
    int error = 0;
    switch (instanceLock_.Take(path, &error)) {
      case TInstanceLock::TResult::kTaken:
        return;
      case TInstanceLock::TResult::kHeldByAnother: {
        DebugLog("Another copy of the program is running: exiting");
        // The log of the running copy is left alone, so the terminal is the one place to say it.
        const TString line = gameName_ + " is already running";
        WriteStandardLine(TStandardStream::kError, line.CStr(), static_cast<std::size_t>(line.ByteLength()));
        std::exit(0);
      }
      case TInstanceLock::TResult::kFailed:
        failures += TString::Format("%s%s (%s)", failures.IsEmpty() ? "in " : " nor in ", path.c_str(),
                                    std::strerror(error));
        break;
    }
  }
  if (failures.IsEmpty()) {
    DebugLog("Single-instance lock: no data folder to keep it in; not taken");
    return;
  }
  if (RuntimeLockPath(realFolder).empty()) failures += ", and XDG_RUNTIME_DIR names no folder";
  DebugLog(TString::Format("Single-instance lock could not be taken %s: another copy of the game can run beside "
                           "this one",
                           failures));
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
