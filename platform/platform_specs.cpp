// The system specification report: the device's capabilities, and the description of the computer that
// the stand-in for the system diagnostics tool writes from /proc and the device.
#include <sys/utsname.h>
#include <unistd.h>

#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/xml_document.h"
#include "platform/platform.h"
#include "sys/video/software/software_direct3d.h"

namespace TS50 {
namespace {

// The line of the platform's capability-query error.
constexpr int kCapsQueryLine = 2727;
// The description file, as the diagnostics tool names it.
constexpr char kDescriptionFile[] = "dxdiag.xml";
// No line of a /proc or /etc file this reads is longer.
constexpr std::streamsize kMaxLineLength = 4096;
// Each getline call counts, so the pieces of an overlong line use up this limit too.
constexpr int kLinesToScan = 4096;
// The largest description file read back.
constexpr size_t kMaxDescriptionBytes = size_t(1) << 20;

// The Direct3D object of the running platform, else a new one; the caller releases it.
video::IDirect3D9* AcquireDirect3D() {
  // Both paths leave the caller with one reference to release. The framework's object needs AddRef
  // for that, or the caller's Release would drop the framework's own reference.
  const TWinPlatform* platform = TWinPlatform::GetInstance();
  video::IDirect3D9* direct3d = platform != nullptr ? platform->GetFramework().GetD3D9Object() : nullptr;
  if (direct3d == nullptr) return video::CreateSoftwareDirect3D();
  direct3d->AddRef();
  return direct3d;
}

// TinyXML's InsertEndChild stores a copy, which is why a local element may be inserted, and why
// its text must be in place first.
void AddTextChild(TiXmlNode* parent, const char* name, const std::string& text) {
  TiXmlElement child(name);
  child.InsertEndChild(TiXmlText(text.c_str()));
  parent->InsertEndChild(child);
}

// Writes the same set of elements whether or not the query succeeds; after a failure the numbers
// are zero, so MaxTextureSize reads "0x0".
void AddCapabilityChildren(TiXmlElement* specs) {
  video::IDirect3D9* direct3d = AcquireDirect3D();
  video::D3DCAPS9 caps{};
  const video::HRESULT result = direct3d->GetDeviceCaps(0, video::D3DDEVTYPE_HAL, &caps);
  if (video::FAILED(result)) {
    ReportPlatformDxError(result, kCapsQueryLine);
    // Cleared again because a failed query may have filled part of the structure.
    caps = video::D3DCAPS9{};
  }
  direct3d->Release();
  // Hexadecimal values carry no prefix: 255 becomes "ff".
  const auto hex = [](video::DWORD value) { return std::string(TString::Format("%x", value).CStr()); };
  const auto decimal = [](video::DWORD value) { return std::string(TString::Format("%d", value).CStr()); };
  AddTextChild(specs, "MaxTextureSize",
               TString::Format("%dx%d", caps.MaxTextureWidth, caps.MaxTextureHeight).CStr());
  AddTextChild(specs, "PixelShaderMask", hex(caps.PixelShaderVersion));
  AddTextChild(specs, "VertexShaderMask", hex(caps.VertexShaderVersion));
  AddTextChild(specs, "MaxSimultaneousTextures", decimal(caps.MaxSimultaneousTextures));
  AddTextChild(specs, "MaxPrimitiveCount", decimal(caps.MaxPrimitiveCount));
  AddTextChild(specs, "StretchRectFilterCaps", hex(caps.StretchRectFilterCaps));
  AddTextChild(specs, "TextureAddressCaps", hex(caps.TextureAddressCaps));
  AddTextChild(specs, "PrimitiveMiscCaps", hex(caps.PrimitiveMiscCaps));
  AddTextChild(specs, "RasterCaps", hex(caps.RasterCaps));
  AddTextChild(specs, "DevCaps", hex(caps.DevCaps));
  AddTextChild(specs, "FVFCaps", hex(caps.FVFCaps));
}

// The named child of source, copied with the text of its first child ("none" without one).
void CopyDescribed(const TiXmlElement* source, const char* name, TiXmlElement* specs) {
  // The source is null when the description lacks that section. A missing child adds nothing,
  // while a child that is present but empty is reported as "none".
  if (source == nullptr) return;
  const TiXmlElement* element = source->FirstChildElement(name);
  if (element == nullptr) return;
  const TiXmlNode* first = element->FirstChild();
  AddTextChild(specs, name, first != nullptr ? first->Value() : "none");
}

// Finds something only if a description already lies where "user:" resolves, so
// WriteSystemDescription has to have run for that folder first. A file that can't be read or
// parsed leaves the report with the capabilities alone.
void AddDescriptionChildren(TiXmlElement* specs) {
  const TString fileName = TString("user:") + kDescriptionFile;
  std::string bytes;
  if (!ReadWholeFile(fileName, &bytes, kMaxDescriptionBytes)) return;
  TiXmlDocument document;
  if (!ParseXmlDocument(bytes.data(), bytes.size(), &document, fileName)) return;
  // A handle passes null along when a level is missing, so the chained lookups below need no
  // checks of their own.
  TiXmlHandle root = TiXmlHandle(&document).FirstChild("DxDiag");
  const TiXmlElement* system = root.FirstChild("SystemInformation").ToElement();
  for (const char* name : {"MachineName", "OperatingSystem", "Language", "PageFile", "Processor", "Memory",
                           "DirectXVersion", "Processor"}) {
    CopyDescribed(system, name, specs);
  }
  // FirstChild takes the first display device; further ones are not reported.
  const TiXmlElement* display = root.FirstChild("DisplayDevices").FirstChild("DisplayDevice").ToElement();
  for (const char* name : {"CardName", "Manufacturer", "ChipType", "DACType", "DeviceKey", "DisplayMemory",
                           "CurrentMode", "MonitorMaxRes", "DriverVersion", "DriverDate", "DriverSize",
                           "DDIVersion", "DeviceIdentifier", "VendorID", "DeviceID", "RevisionID"}) {
    CopyDescribed(display, name, specs);
  }
  // WriteSystemDescription writes no DirectSound section, so for its files this is null and the
  // loop adds nothing.
  const TiXmlElement* sound =
      root.FirstChild("DirectSound").FirstChild("SoundDevices").FirstChild("SoundDevice").ToElement();
  for (const char* name :
       {"Description", "HardwareID", "DriverDate", "DriverSize", "DriverProvider", "PrimaryBuffers"}) {
    CopyDescribed(sound, name, specs);
  }
}

// Strips double quotes along with blanks, because os-release quotes its values, and turns "model
// name\t" from cpuinfo into "model name". Text of nothing but blanks and quotes gives an empty
// string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\"");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\"\r\n");
  return text.substr(first, last - first + 1);
}

// The value of the first "key: value" (or "key=value") line of a system file; "" when there is none.
std::string ReadSystemField(const char* path, const std::string& key, char separator) {
  // A file that can't be opened leaves the stream failed, so the loop is skipped and the result is
  // empty.
  std::ifstream file(path);
  std::string line;
  for (int lines = 0; lines < kLinesToScan && file; ++lines) {
    char buffer[kMaxLineLength];
    file.getline(buffer, kMaxLineLength);
    // getline sets the fail bit when the buffer fills before a newline, and without clearing it
    // the loop would stop there. At the end of the file the bit stays set and ends the loop.
    if (file.fail() && !file.eof()) file.clear();  // an overlong line is read in pieces
    line = buffer;
    const size_t split = line.find(separator);
    // The split is at the first separator, so later ones stay in the value. "MemTotal:  8000000
    // kB" yields "8000000 kB" for the key MemTotal.
    if (split != std::string::npos && Trim(line.substr(0, split)) == key) return Trim(line.substr(split + 1));
  }
  return std::string();
}

// A "<n> kB" field of /proc/meminfo in megabytes; "" when missing.
std::string MemoryField(const std::string& key, const char* suffix) {
  const std::string value = ReadSystemField("/proc/meminfo", key, ':');
  if (value.empty()) return value;
  // strtoll stops at the blank before "kB". The division drops the fraction: 8000000 kB gives 7812
  // MB. A computer without swap has a field of 0 and reports "0 MB", which is not the same as a
  // missing field.
  const long long kilobytes = std::strtoll(value.c_str(), nullptr, 10);
  return TString::Format("%lld MB%s", kilobytes / 1024, suffix).CStr();
}

// Puts the kernel name and release in brackets after the distribution's name. If one is
// unavailable the other stands alone, and if both are, the empty result makes AddIfKnown omit the
// element.
std::string OperatingSystemName() {
  const std::string pretty = ReadSystemField("/etc/os-release", "PRETTY_NAME", '=');
  utsname names{};
  const std::string kernel = uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : "";
  if (pretty.empty()) return kernel;
  return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}

// Omitting the element matters: an empty one would come back through CopyDescribed as "none".
void AddIfKnown(TiXmlNode* parent, const char* name, const std::string& text) {
  if (!text.empty()) AddTextChild(parent, name, text);
}

}  // namespace

TString CollectSystemSpecs() {
  TiXmlElement specs("specs");
  AddCapabilityChildren(&specs);
  AddDescriptionChildren(&specs);
  TiXmlPrinter printer;
  specs.Accept(&printer);
  // TString takes the text here, while the printer that owns the buffer is still alive.
  return TString(printer.CStr());
}

// Builds the tree from the leaves up, since each insertion copies the node as it is then. The
// element names must match the paths AddDescriptionChildren follows. Returns false for an empty
// folder or a failed write; unknown facts are just left out.
bool WriteSystemDescription(const TString& folder) {
  if (folder.IsEmpty()) return false;
  TiXmlElement root("DxDiag");

  TiXmlElement system("SystemInformation");
  char host[256] = {};
  // One byte is held back from gethostname, so the zeroed array stays terminated even if a long
  // name is cut.
  if (gethostname(host, sizeof(host) - 1) == 0) AddIfKnown(&system, "MachineName", host);
  AddIfKnown(&system, "OperatingSystem", OperatingSystemName());
  const char* language = std::getenv("LANG");
  // An unset or empty LANG is reported as "C", the default POSIX locale.
  AddIfKnown(&system, "Language", language != nullptr && language[0] != '\0' ? language : "C");
  AddIfKnown(&system, "PageFile", MemoryField("SwapTotal", ""));
  const std::string processor = ReadSystemField("/proc/cpuinfo", "model name", ':');
  if (!processor.empty()) {
    AddTextChild(&system, "Processor",
                 TString::Format("%s, %u CPUs", processor.c_str(), std::thread::hardware_concurrency()).CStr());
  }
  AddIfKnown(&system, "Memory", MemoryField("MemTotal", " RAM"));
  root.InsertEndChild(system);

  video::IDirect3D9* direct3d = AcquireDirect3D();
  video::D3DADAPTER_IDENTIFIER9 identifier{};
  video::D3DDISPLAYMODE mode{};
  TiXmlElement display("DisplayDevice");
  if (video::SUCCEEDED(direct3d->GetAdapterIdentifier(0, 0, &identifier))) {
    AddIfKnown(&display, "CardName", identifier.Description);
    AddIfKnown(&display, "DriverVersion", identifier.Driver);
    // Identifiers are padded to four digits: 255 becomes "0x00FF".
    AddTextChild(&display, "VendorID", TString::Format("0x%04X", identifier.VendorId).CStr());
    AddTextChild(&display, "DeviceID", TString::Format("0x%04X", identifier.DeviceId).CStr());
  }
  video::UINT width = 0;
  video::UINT height = 0;
  // A running platform's desktop resolution takes precedence, and the adapter's mode is asked only
  // when there is no platform. If neither sets a size, both stay zero and CurrentMode is omitted.
  if (const TWinPlatform* platform = TWinPlatform::GetInstance()) {
    platform->GetFramework().GetDesktopResolution(0, &width, &height);
  } else if (video::SUCCEEDED(direct3d->GetAdapterDisplayMode(0, &mode))) {
    width = mode.Width;
    height = mode.Height;
  }
  // Released only now because the adapter mode query above may still use it.
  direct3d->Release();
  if (width != 0 && height != 0) {
    // The depth is fixed text, not a queried value: 1920 by 1080 gives "1920 x 1080 (32 bit)".
    AddTextChild(&display, "CurrentMode", TString::Format("%u x %u (32 bit)", width, height).CStr());
  }
  TiXmlElement displays("DisplayDevices");
  displays.InsertEndChild(display);
  root.InsertEndChild(displays);

  TiXmlPrinter printer;
  root.Accept(&printer);
  const std::string path = std::string(folder.CStr()) + "/" + kDescriptionFile;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << printer.Str();
  file.close();
  // Tested after close, which flushes the buffered text, so a failed open, a failed write and a
  // failed flush all end up here.
  if (!file) {
    DebugLog(TString::Format("The system description could not be written to %s", path.c_str()));
    return false;
  }
  return true;
}

}  // namespace TS50
