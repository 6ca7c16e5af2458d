/*
 * Copies shader token streams and vertex element arrays, whose lengths the caller does not give,
 * into vectors, and copies them back out through the getters. The two Read functions scan for an
 * end marker and store it too, so the getters return a complete stream and their counts include
 * the marker. Reading gives up with false after 65536 tokens or 64 elements, leaving the output
 * partly filled. Reading elements also derives the flexible vertex format, and event queries
 * answer as signalled at once.
 */
#include "sys/video/software/program_objects.h"

#include <cstring>

namespace TS50::video {

namespace {

constexpr DWORD kShaderEndToken = 0x0000FFFF;
constexpr std::size_t kMaxShaderTokens = 1 << 16;
constexpr std::size_t kMaxVertexElements = 64;

}  // namespace

bool ReadShaderTokens(const DWORD* function, std::vector<DWORD>* tokens) {
  if (function == nullptr) return false;
  tokens->clear();
  for (std::size_t i = 0; i < kMaxShaderTokens; ++i) {
    tokens->push_back(function[i]);
    if (function[i] == kShaderEndToken) return true;
  }
  return false;
}

template <class Interface>
HRESULT SoftwareShader<Interface>::GetFunction(void* data, UINT* size) {
  if (size == nullptr) return D3DERR_INVALIDCALL;
  const UINT bytes = static_cast<UINT>(tokens_.size() * sizeof(DWORD));
  // A null data asks for the size alone. With a buffer, *size is its capacity in bytes on entry
  // and, on success, the bytes written.
  if (data != nullptr) {
    if (*size < bytes) return D3DERR_MOREDATA;
    std::memcpy(data, tokens_.data(), bytes);
  }
  *size = bytes;
  return D3D_OK;
}

// GetFunction is defined here and not in the header, so both interfaces must be instantiated here
// for other files to link.
template class SoftwareShader<IDirect3DVertexShader9>;
template class SoftwareShader<IDirect3DPixelShader9>;

HRESULT SoftwareVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (count == nullptr) return D3DERR_INVALIDCALL;
  if (elements != nullptr) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
  *count = static_cast<UINT>(elements_.size());
  return D3D_OK;
}

namespace {

bool IsEnd(const D3DVERTEXELEMENT9& element) { return element.Stream == 0xFF && element.Type == D3DDECLTYPE_UNUSED; }

struct FvfPart {
  BYTE usage;
  BYTE usageIndex;
  BYTE type;
  DWORD fvfBits;
  WORD size;
};

// Fixed-function layout order: position, normal, diffuse, specular, texture coordinates.
DWORD DeriveFvf(const std::vector<D3DVERTEXELEMENT9>& elements) {
  static constexpr FvfPart kParts[] = {
      {D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, D3DFVF_XYZ, 12},
      {D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4, D3DFVF_XYZRHW, 16},
      {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, D3DFVF_NORMAL, 12},
      {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, D3DFVF_DIFFUSE, 4},
      {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, D3DFVF_SPECULAR, 4},
  };
  DWORD fvf = 0;
  WORD offset = 0;
  std::size_t next = 0;
  const std::size_t count = elements.size() - 1;  // without the end marker
  for (const FvfPart& part : kParts) {
    if (next >= count) break;
    const D3DVERTEXELEMENT9& element = elements[next];
    // A part that does not match is skipped without using up the element, so parts may be missing
    // but not out of order. FLOAT3 position at 0, D3DCOLOR at 12 and FLOAT2 texture coordinates at
    // 16 skip POSITIONT and NORMAL, and give D3DFVF_XYZ, D3DFVF_DIFFUSE and a count of one set.
    if (element.Usage != part.usage || element.UsageIndex != part.usageIndex) continue;
    if (element.Stream != 0 || element.Type != part.type || element.Offset != offset) return 0;
    fvf |= part.fvfBits;
    offset = static_cast<WORD>(offset + part.size);
    ++next;
  }
  DWORD texCoordSets = 0;
  for (; next < count; ++next) {
    const D3DVERTEXELEMENT9& element = elements[next];
    if (element.Usage != D3DDECLUSAGE_TEXCOORD || element.UsageIndex != texCoordSets || element.Stream != 0 ||
        element.Type != D3DDECLTYPE_FLOAT2 || element.Offset != offset) {
      return 0;
    }
    ++texCoordSets;
    offset = static_cast<WORD>(offset + 8);
  }
  // Zero doubles as the answer for no equivalent, so a layout without a position ends here too.
  if ((fvf & D3DFVF_POSITION_MASK) == 0 || texCoordSets > 8) return 0;
  return fvf | (texCoordSets << D3DFVF_TEXCOUNT_SHIFT);
}

}  // namespace

bool ReadVertexElements(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>* out, DWORD* fvf) {
  if (elements == nullptr) return false;
  out->clear();
  for (std::size_t i = 0; i < kMaxVertexElements; ++i) {
    out->push_back(elements[i]);
    if (IsEnd(elements[i])) {
      *fvf = DeriveFvf(*out);
      return true;
    }
  }
  return false;
}

HRESULT SoftwareEventQuery::Issue(DWORD issueFlags) {
  return (issueFlags & ~D3DISSUE_END) == 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT SoftwareEventQuery::GetData(void* data, DWORD size, DWORD) {
  if (data != nullptr) {
    if (size < sizeof(BOOL)) return D3DERR_INVALIDCALL;
    const BOOL signalled = 1;
    std::memcpy(data, &signalled, sizeof(BOOL));
  }
  return S_OK;
}

}  // namespace TS50::video
