// The software device's shader, vertex-declaration and query objects.
#pragma once

#include <vector>

#include "sys/video/builtin_programs.h"
#include "sys/video/device.h"
#include "sys/video/software/device_core.h"

namespace TS50::video {

// A shader program: its token stream and the built-in program the stream names (the device refuses any
// other stream).
template <class Interface>
class SoftwareShader final : public Interface, public RefCountedObject {
 public:
  SoftwareShader(std::shared_ptr<DeviceCore> core, std::vector<DWORD> tokens, BuiltInProgram program)
      : RefCountedObject(std::move(core)), tokens_(std::move(tokens)), program_(program) {}

  ULONG AddRef() override { return AddExternal(); }
  ULONG Release() override { return ReleaseExternal(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceOfCore(Core(), device); }
  HRESULT GetFunction(void* data, UINT* size) override;

  const std::vector<DWORD>& Tokens() const { return tokens_; }
  BuiltInProgram Program() const { return program_; }

 private:
  std::vector<DWORD> tokens_;
  BuiltInProgram program_;
};

using SoftwareVertexShader = SoftwareShader<IDirect3DVertexShader9>;
using SoftwarePixelShader = SoftwareShader<IDirect3DPixelShader9>;

// Reads a token stream up to and including its end token; false when none is found within the limit.
bool ReadShaderTokens(const DWORD* function, std::vector<DWORD>* tokens);

class SoftwareVertexDeclaration final : public IDirect3DVertexDeclaration9, public RefCountedObject {
 public:
  SoftwareVertexDeclaration(std::shared_ptr<DeviceCore> core, std::vector<D3DVERTEXELEMENT9> elements, DWORD fvf)
      : RefCountedObject(std::move(core)), elements_(std::move(elements)), fvf_(fvf) {}

  ULONG AddRef() override { return AddExternal(); }
  ULONG Release() override { return ReleaseExternal(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceOfCore(Core(), device); }
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

  // The flexible vertex format with the same layout, or 0 when the elements have none.
  DWORD EquivalentFvf() const { return fvf_; }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;  // D3DDECL_END included
  DWORD fvf_;
};

// Reads elements up to D3DDECL_END and works out the equivalent flexible vertex format.
bool ReadVertexElements(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>* out, DWORD* fvf);

// An event query: the software device finishes every call before returning, so it is always signalled.
class SoftwareEventQuery final : public IDirect3DQuery9, public RefCountedObject {
 public:
  explicit SoftwareEventQuery(std::shared_ptr<DeviceCore> core) : RefCountedObject(std::move(core)) {}

  ULONG AddRef() override { return AddExternal(); }
  ULONG Release() override { return ReleaseExternal(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceOfCore(Core(), device); }
  D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_EVENT; }
  DWORD GetDataSize() override { return sizeof(BOOL); }
  HRESULT Issue(DWORD issueFlags) override;
  HRESULT GetData(void* data, DWORD size, DWORD getDataFlags) override;
};

}  // namespace TS50::video
