// Runs one fuzz target without fuzzing: feeds it each of its seeds, then every file of its saved corpus
// and every file or folder named on the command line. With --write-seeds FOLDER it writes the seeds there
// (one file each) for a fuzz run to start from, and feeds nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_seeds.h"

namespace {

namespace fs = std::filesystem;

bool ReadInput(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void Feed(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The files of a folder in name order (so runs repeat exactly), or the path itself when it is a file.
std::vector<fs::path> InputsAt(const fs::path& path) {
  std::vector<fs::path> inputs;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      if (entry.is_regular_file(error)) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
  } else if (fs::exists(path, error)) {
    inputs.push_back(path);
  }
  return inputs;
}

int WriteSeeds(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  const std::vector<std::string> seeds = TS50::MakeFuzzSeeds();
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
    out.write(seeds[i].data(), std::streamsize(seeds[i].size()));
    if (!out) {
      std::fprintf(stderr, "cannot write seed %zu into %s\n", i, folder.c_str());
      return 1;
    }
  }
  std::printf("%zu seeds written to %s\n", seeds.size(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") return WriteSeeds(argv[2]);

  const std::vector<std::string> seeds = TS50::MakeFuzzSeeds();
  if (seeds.empty()) {
    std::fprintf(stderr, "the target has no seeds\n");
    return 1;
  }
  for (const std::string& seed : seeds) Feed(seed);

  std::vector<fs::path> inputs = InputsAt(FUZZ_CORPUS_DIR);
  for (int i = 1; i < argc; ++i) {
    const std::vector<fs::path> named = InputsAt(argv[i]);
    if (named.empty()) {
      std::fprintf(stderr, "no input at %s\n", argv[i]);
      return 1;
    }
    inputs.insert(inputs.end(), named.begin(), named.end());
  }
  for (const fs::path& path : inputs) {
    std::string bytes;
    if (!ReadInput(path, &bytes)) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    Feed(bytes);
  }
  std::printf("%zu seeds and %zu saved inputs ran\n", seeds.size(), inputs.size());
  return 0;
}
