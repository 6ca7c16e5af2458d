#include "core/sound/sound_data_source.h"

#include <map>

#include "core/base/file.h"

namespace TS50 {
namespace {

// Filled at start-up, before any sound loads, and only read afterwards.
std::map<TString, TSoundDataSourceBuilder*>& Registry() {
  static std::map<TString, TSoundDataSourceBuilder*> registry;
  return registry;
}

}  // namespace

void TSoundDataSourceBuilder::RegisterBuilder(const TString& extension, TSoundDataSourceBuilder* builder) {
  Registry()[extension] = builder;
}

void TSoundDataSourceBuilder::ClearRegistry() { Registry().clear(); }

std::shared_ptr<TSoundDataSource> TSoundDataSourceBuilder::CreateDataSource(const TString& name, bool streaming) {
  const int dot = name.Find(static_cast<uint32_t>('.'), kReverse);
  if (dot >= 0) {
    const auto own = Registry().find(name.Substring(dot + 1));
    if (own != Registry().end()) return own->second->Build(name, streaming);
  }
  for (const auto& [extension, builder] : Registry()) {
    if (FileExists(name + "." + extension)) return builder->Build(name, streaming);
  }
  return nullptr;
}

TString TSoundDataSourceBuilder::FindSoundFile(const TString& name) {
  if (FileExists(name)) return name;
  for (const auto& entry : Registry()) {
    const TString candidate = name + "." + entry.first;
    if (FileExists(candidate)) return candidate;
  }
  return TString();
}

}  // namespace TS50
