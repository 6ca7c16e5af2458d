// A renderer over the software device with the texture formats chosen, an asset manager with its
// loader thread and the texture kinds registered, and a sandboxed assets folder for image files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/surface_texture.h"
#include "tests/core/render/render_test_support.h"
#include "tests/support/file_tree.h"
#include "tests/support/image_writer.h"

namespace TS50 {

class TTextureFixture : public TRenderFixture {
 protected:
  static constexpr const char* kTextureExtensions[] = {"jpg", "png", "jp2", "pvr"};

  void SetUp() override {
    TRenderFixture::SetUp();
    TTexture::ResetDrawSettings();
    ASSERT_TRUE(TDxTextureData::SelectTextureFormats(0, video::D3DDEVTYPE_HAL, video::D3DFMT_X8R8G8B8));
    manager_.emplace();
    manager_->Update();
    RegisterTextureKinds();
  }

  void TearDown() override {
    manager_.reset();
    for (const char* extension : kTextureExtensions) TAssetManager::UnregisterKind(extension);
    TTexture::ResetDrawSettings();
    TDxTextureData::SetTextureFormats({});
    TRenderFixture::TearDown();
  }

  // Writes the files (relative path -> bytes) into the assets folder and indexes it afresh.
  void UseFiles(const std::map<std::string, std::string>& files) {
    ASSERT_TRUE(WriteFileTree(files_.AssetsPath(""), files));
    files_.ResetFileLayer();
    InitFileSystem();
  }

  // The image's pixels, read through a read-only lock; empty when it cannot be locked.
  static std::vector<uint32_t> ImagePixels(TTexture& texture) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    const int width = texture.GetWidth();
    const int height = texture.GetHeight();
    if (!texture.Lock(&pixels, &pitch, kLockReadOnly)) return {};
    std::vector<uint32_t> image;
    for (int y = 0; y < height; ++y) image.insert(image.end(), pixels + y * pitch, pixels + y * pitch + width);
    texture.Unlock();
    return image;
  }

  // Writes pixels into the image through a read-write lock.
  static void FillImage(TTexture& texture, const std::vector<uint32_t>& image) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(texture.Lock(&pixels, &pitch, kLockReadWrite));
    const int width = texture.GetWidth();
    for (size_t i = 0; i < image.size(); ++i) pixels[(i / width) * pitch + i % width] = image[i];
    texture.Unlock();
  }

  TFileSystemSandbox files_;
  std::optional<TAssetManager> manager_;
};

}  // namespace TS50
