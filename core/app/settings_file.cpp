/*
 * Records the program's folders at start-up and fills the settings from an XML file.
 * LoadSettingsFile runs the steps in a fixed order: RecordStartupFolders makes the program's
 * folder current, and only then is the relative settings path opened. The bytes go to
 * ApplySettingsDocument, which stores each child element of the root as a name and its text. An
 * unreadable file leaves just the folder settings.
 */
#include <limits.h>
#include <tinyxml.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/app/settings.h"
#include "core/base/log.h"

namespace TS50 {

namespace {

constexpr char kSettingsFileName[] = "::assets/settings.xml";

// Reads the settings file's bytes; false when it cannot be read. "::" names a
// path relative to the current directory.
bool ReadSettingsFile(std::string* bytes) {
  std::ifstream file(kSettingsFileName + 2, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

TString CurrentDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof(cwd)) != nullptr ? TString(cwd) : TString();
}

}  // namespace

void RecordStartupFolders() {
  char exePath[PATH_MAX];
  // readlink writes no closing NUL, so the length it returns bounds the text; a failure gives an
  // empty path.
  const ssize_t length = readlink("/proc/self/exe", exePath, sizeof(exePath) - 1);
  const TString exe = length > 0 ? TString(exePath, int(length)) : TString();
  SetSetting("exepath", exe);

  const int lastSlash = exe.Find(uint32_t('/'), kReverse);
  // The slash is kept: "/opt/game/run" has its last one at 9 and gives "/opt/game/".
  const TString programDir = lastSlash >= 0 ? exe.Substring(0, lastSlash + 1) : exe;
  SetSetting("programdir", programDir);

  // Taken before chdir, which would otherwise replace the folder the user started from.
  const TString startupDir = CurrentDirectory();
  if (programDir.NotEmpty() && chdir(programDir.CStr()) != 0) {
    DebugLog(TString::Format("RecordStartupFolders: cannot make %s the current directory", programDir));
  }
  SetSetting("startupdir", startupDir);
}

bool ApplySettingsDocument(const char* bytes, int byteCount, const TString& nameForLog) {
  // The copy gives Parse the closing NUL it needs, which a bare byte range lacks.
  const std::string text(bytes != nullptr && byteCount > 0 ? std::string(bytes, size_t(byteCount)) : std::string());
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = document.RootElement();
  if (document.Error() || root == nullptr) {
    DebugLog(TString::Format("Settings file %s ignored: %s (line %d)", nameForLog,
                             document.ErrorDesc() ? document.ErrorDesc() : "no root element",
                             document.ErrorRow()));
    return false;
  }
  EvaluateCheatMode();
  for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    // GetText is null for an element such as <a/>, which is stored as an empty value.
    const char* value = element->GetText();
    SetSetting(element->Value(), value != nullptr ? value : "");
  }
  return true;
}

void LoadSettingsFile() {
  RecordStartupFolders();
  std::string bytes;
  if (!ReadSettingsFile(&bytes)) return;
  ApplySettingsDocument(bytes.data(), int(bytes.size()), kSettingsFileName);
}

}  // namespace TS50
