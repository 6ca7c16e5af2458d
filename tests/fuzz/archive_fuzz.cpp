// A packed archive as found in the assets folder: mounted by the file layer, then every entry of the
// index opened and read to its end, with a seek back and a second read.
#include <string>
#include <vector>

#include "core/base/file.h"
#include "core/base/file_index.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/file_tree.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTempFolder folder;
  const std::string assets = folder.PathOf("assets");
  if (!WriteTestFile(assets + "/fuzz.qmp", std::string(reinterpret_cast<const char*>(data), size))) return 0;

  ResetFileSystem();
  SetAssetsFolder(assets.c_str());
  SetExclusionListFile(folder.PathOf("no-exclusions.txt").c_str());
  SetVirtualFolderRoots("", "", "");
  InitFileSystem();

  std::vector<char> buffer(4096);
  TString key;
  while (FindNextAssetFile("", key, true)) {
    TFile file;
    if (!file.Open(key, kFileRead)) continue;
    const long size = file.GetSize();
    long total = 0;
    while (unsigned got = file.Read(buffer.data(), unsigned(buffer.size()))) total += got;
    if (total != size) __builtin_trap();  // an entry must read exactly as long as it says
    file.Seek(size / 2, kSeekStart);
    file.Read(buffer.data(), unsigned(buffer.size()));
    file.Unget();
    file.IsEOF();
  }
  ResetFileSystem();
  return 0;
}
