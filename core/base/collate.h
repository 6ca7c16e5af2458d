#pragma once

namespace TS50 {

// Signature of the optional collation library's "qmCollate" export: a
// three-way comparison of two NUL-terminated UTF-8 texts.
using TCollateFunction = int (*)(const char* a, const char* b);

// Owns the loaded collation library and its comparison function.
class TDllCollateHandler {
 public:
  TDllCollateHandler(void* module, TCollateFunction collate) : module_(module), collate_(collate) {}
  TDllCollateHandler(TDllCollateHandler&& other) noexcept;
  TDllCollateHandler(const TDllCollateHandler&) = delete;
  TDllCollateHandler& operator=(const TDllCollateHandler&) = delete;
  virtual ~TDllCollateHandler();

  TCollateFunction Function() const { return collate_; }

 private:
  void* module_;
  TCollateFunction collate_;
};

// Looks for "qmlocale.so" beside the executable, then in the "assets" folder
// beside it, and returns the handler owning its "qmCollate" export, or null
// when neither library loads or the export is missing.
TDllCollateHandler* LoadCollateHandler();

// -1, 0 or 1: the collation library's order when one is installed (looked for
// once per process, on first use), else ASCII-folded order with `ignoreCase`,
// else bytewise unsigned order.
int CompareUtf8(const char* a, const char* b, bool ignoreCase);

// Makes CompareUtf8 use `collate` (null: no library), with no library search
// (tests).
void SetCollateFunctionForTesting(TCollateFunction collate);

}  // namespace TS50
