#pragma once

#include <memory>
#include <string>

#include "core/base/asset.h"
#include "core/base/string.h"

namespace TS50 {

// The compiled form of one script file, cached as an asset. Loaded from
// construction; never queued for loading. The bytes of a dumped chunk contain
// NUL bytes, so they are kept as bytes, never as text.
class TScriptCode : public TAsset {
 public:
  TS50_ASSET_KIND(TScriptCode, TAsset)

  explicit TScriptCode(std::string bytes);

  const std::string& GetCode() const { return code_; }
  int GetSize() const { return static_cast<int>(code_.size()); }

 private:
  std::string code_;
};

// The compiled chunk of a script file: from the asset cache while somebody
// holds it, else compiled afresh (through the file layer, in a scratch state
// whose module path is `packagePath`, or the default when empty), dumped and
// cached under the file name without its "?" options. Null for an empty name
// or a file that does not compile; the compiler's message then goes to
// *errorOut when given. Cached chunks keep their debug information, so error
// messages name the file and line.
std::shared_ptr<TScriptCode> LoadScriptCode(const TString& fileName, const TString& packagePath,
                                            TString* errorOut);

// Registers the extension "lua" with the asset manager for TScriptCode.
// Called at start-up.
void RegisterScriptCodeKind();

}  // namespace TS50
