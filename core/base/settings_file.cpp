#include <limits.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <string>

#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/base/xml_document.h"
#include "sys/os/usable_folder.h"

namespace TS50 {

namespace {

// The file's name in the file layer, and its path from the current directory (the program folder).
constexpr char kSettingsFileName[] = "::assets/settings.xml";
constexpr char kSettingsFilePath[] = "assets/settings.xml";
// The assets folder's name in the program folder.
constexpr char kAssetsFolderName[] = "assets";

TString CurrentDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof(cwd)) != nullptr ? TString(cwd) : TString();
}

// Why a settings file that did not open, and that the file layer found missing, is there all the same: a
// symbolic link by its name that leads nowhere, which the maker meant as the game's settings. "" when
// nothing is there.
TString DanglingLinkProblem() {
  struct stat entry {};
  if (lstat(kSettingsFilePath, &entry) != 0 || !S_ISLNK(entry.st_mode)) return TString();
  return "No such file or directory: it is a symbolic link to nothing";
}

// Applies the settings file; false when it is there but cannot be read or parsed.
bool ReadSettingsFile() {
  std::string bytes;
  TString problem;
  // "::" names a path relative to the current directory, the program folder.
  if (!ReadWholeFile(kSettingsFileName, &bytes, kMaxWholeFileBytes, &problem)) {
    // A missing file is the defaults' silent case. One that is there but cannot be read stops the start as
    // one that does not parse does: without it the game would run under the executable's identity.
    if (problem.IsEmpty()) problem = DanglingLinkProblem();
    if (problem.IsEmpty()) return true;
    DebugLog(TString::Format("Settings file %s cannot be read (%s)", kSettingsFileName, problem));
    return false;
  }
  return ApplySettingsDocument(bytes.data(), int(bytes.size()), kSettingsFileName);
}

}  // namespace

void RecordStartupFolders() {
  char exePath[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exePath, sizeof(exePath) - 1);
  const TString exe = length > 0 ? TString(exePath, int(length)) : TString();
  SetSetting("exepath", exe);

  const int lastSlash = exe.Find(uint32_t('/'), kReverse);
  const TString programDir = lastSlash >= 0 ? exe.Substring(0, lastSlash + 1) : exe;
  SetSetting("programdir", programDir);

  const TString startupDir = CurrentDirectory();
  if (programDir.NotEmpty() && chdir(programDir.CStr()) != 0) {
    DebugLog(TString::Format("RecordStartupFolders: cannot make %s the current directory", programDir));
  }
  SetSetting("startupdir", startupDir);
}

bool ApplySettingsDocument(const char* bytes, int byteCount, const TString& nameForLog) {
  TiXmlDocument document;
  TString problem;
  if (!ParseXmlText(bytes, bytes != nullptr && byteCount > 0 ? size_t(byteCount) : 0, &document, &problem)) {
    DebugLog(TString::Format("Settings file %s is not well-formed XML: %s", nameForLog, problem));
    return false;
  }
  const TiXmlElement* root = document.RootElement();
  EvaluateCheatMode();
  bool givesPublisher = false;
  bool givesGameName = false;
  for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    const char* value = element->GetText();
    const TString key = element->Value();
    givesPublisher = givesPublisher || key == "publisher";
    givesGameName = givesGameName || key == "gamename";
    SetGivenSetting(key, value != nullptr ? value : "", nameForLog);
  }
  // Half an identity shares its data folder, and so its profiles and saves, with other games.
  if (givesPublisher != givesGameName) {
    DebugLog(TString::Format("Settings file %s gives <%s> without <%s>: the data folder takes the program's own "
                             "%s; give both",
                             nameForLog, givesPublisher ? "publisher" : "gamename",
                             givesPublisher ? "gamename" : "publisher", givesPublisher ? "game name" : "publisher"));
  }
  return true;
}

bool AssetsFolderUsable() {
  const TString folder = GetSetting("programdir", "") + kAssetsFolderName;
  const std::string reason = UnusableFolderReason(folder.CStr());
  if (reason.empty()) return true;
  DebugLog(TString::Format("The assets folder %s %s: the game cannot start", folder, reason.c_str()));
  return false;
}

bool LoadSettingsFile() {
  RecordStartupFolders();
  // Where its assets are missing the settings file would be too, and the game would run as the executable's
  // own: the assets folder is looked at before anything is read from it.
  if (!AssetsFolderUsable()) return false;
  if (ReadSettingsFile()) return true;
  DebugLog("The game cannot start without its settings");
  return false;
}

}  // namespace TS50
