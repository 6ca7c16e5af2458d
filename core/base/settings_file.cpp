#include <limits.h>
#include <tinyxml.h>
#include <unistd.h>

#include <string>

#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/base/xml_document.h"

namespace TS50 {

namespace {

constexpr char kSettingsFileName[] = "::assets/settings.xml";

TString CurrentDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof(cwd)) != nullptr ? TString(cwd) : TString();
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

bool LoadSettingsFile() {
  RecordStartupFolders();
  // "::" names a path relative to the (new) current directory.
  std::string bytes;
  TString problem;
  if (!ReadWholeFile(kSettingsFileName, &bytes, kMaxWholeFileBytes, &problem)) {
    // A missing file is the defaults' silent case; one that is there but cannot be read is a mistake.
    if (problem.NotEmpty()) {
      DebugLog(TString::Format("Settings file %s cannot be read (%s); no settings are read from it",
                               kSettingsFileName, problem));
    }
    return true;
  }
  return ApplySettingsDocument(bytes.data(), int(bytes.size()), kSettingsFileName);
}

}  // namespace TS50
