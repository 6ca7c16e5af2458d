/*
 * Files each child under one or more layer lists and switches layers by rewriting kWindowVisible
 * on the direct children. AddChild uses the layer current at that moment, so a caller selects a
 * layer, adds its windows, then selects the next. Since one window may be in several lists,
 * RemoveChild searches them all.
 */
#include "core/window/layered_window.h"

#include <algorithm>
#include <vector>

#include "core/base/log.h"
#include "core/window/window_manager.h"
#include "core/window/window_spider.h"

namespace TS50 {
namespace {

// The search keeps a window at most once in a layer, which is why LeaveLayer needs only one erase.
void JoinLayer(TQmLinkList<TWindow*>& layer, TWindow* child) {
  if (layer.Find(child) == layer.End()) layer.PushFront(child);
}

void LeaveLayer(TQmLinkList<TWindow*>& layer, TWindow* child) {
  const auto entry = layer.Find(child);
  if (entry != layer.End()) layer.Erase(entry);
}

}  // namespace

TLayeredWindow::TLayeredWindow(int layerCount)
    : layerCount_(std::max(layerCount, 0)), layers_(new TQmLinkList<TWindow*>[static_cast<size_t>(layerCount_)]) {}

TLayeredWindow::~TLayeredWindow() = default;

bool TLayeredWindow::AddChild(TWindow* child, bool init) {
  if (!TWindow::AddChild(child, init)) return false;
  if (currentLayer_ == kAllLayers) {
    for (int layer = 0; layer < layerCount_; ++layer) JoinLayer(layers_[layer], child);
  } else if (currentLayer_ < layerCount_) {
    // With no layers currentLayer_ is still 0, so the bound test fails and the child is only in
    // the child list.
    JoinLayer(layers_[currentLayer_], child);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child) {
  TWindow::RemoveChild(child);
  for (int layer = 0; layer < layerCount_; ++layer) LeaveLayer(layers_[layer], child);
}

void TLayeredWindow::SelectLayer(int layer) {
  if (layer == currentLayer_) return;
  if (layer < kAllLayers || layer >= layerCount_) {
    DebugLog(TString::Format("ERROR: TLayeredWindow[%p:%s]::SelectLayer: layer %d is outside %d..%d",
                             static_cast<const void*>(this), GetName(), layer, kAllLayers, layerCount_ - 1));
    return;
  }
  // Stored before any flag changes, so a window that reacts to the change already reads the new
  // layer.
  currentLayer_ = layer;
  TWindowClearFlags hide(~static_cast<uint32_t>(kWindowVisible), false);
  WalkChildren(hide, false);
  const int shown = layer == kAllLayers ? 0 : layer;
  if (shown < layerCount_) {
    // A copy: a window told its flags changed may take a child out.
    const std::vector<TWindow*> windows(layers_[shown].Begin(), layers_[shown].End());
    for (TWindow* window : windows) {
      if (window->GetParent() == this) window->SetFlags(window->GetFlags() | kWindowVisible);
    }
  }
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

}  // namespace TS50
