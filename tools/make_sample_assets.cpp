// Build-time tool: draws the sample game's pictures and synthesises its sounds into the assets folder
// named by its first argument (images/..., audio/...); further arguments name the only files to write (an
// example game takes a few). Every file comes out with the same bytes on every run; a file that already
// holds them is left alone, so its time stamp stays.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tools/generated_source.h"
#include "tools/sample_assets.h"

namespace {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ASSETS_FOLDER [FILE...]\n", argv[0]);
    return 2;
  }
  sample::Files files;
  try {
    sample::AddItemPictures(&files);
    sample::AddInterfacePictures(&files);
    sample::AddScenePictures(&files);
    sample::AddVaultPictures(&files);
    sample::AddSounds(&files);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  std::set<std::string> wanted(argv + 2, argv + argc);
  for (const std::string& name : wanted) {
    const auto made = [&name](const sample::File& file) { return file.path == name; };
    if (std::find_if(files.begin(), files.end(), made) == files.end()) {
      std::fprintf(stderr, "%s: no file %s is made here\n", argv[0], name.c_str());
      return 1;
    }
  }
  const std::filesystem::path folder = argv[1];
  for (const sample::File& file : files) {
    if (!wanted.empty() && wanted.count(file.path) == 0) continue;
    if (file.bytes.empty()) {
      std::fprintf(stderr, "%s: %s could not be made\n", argv[0], file.path.c_str());
      return 1;
    }
    const std::filesystem::path path = folder / file.path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      std::fprintf(stderr, "%s: %s: %s\n", argv[0], path.parent_path().c_str(), error.message().c_str());
      return 1;
    }
    if (ReadWholeFile(path) == file.bytes) continue;
    if (!WriteTextFile(path.c_str(), file.bytes)) return 1;
  }
  return 0;
}
