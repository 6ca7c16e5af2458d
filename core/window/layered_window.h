// A window whose children live in layers of which one is shown at a time: buttons show one layer per
// look, and scripts switch the layers of their own layered windows. The layer lists only refer to
// children; the child list owns them.
#pragma once

#include <memory>

#include "core/window/window.h"

namespace TS50 {

class TLayeredWindow : public TWindow {
 public:
  TS50_WINDOW_KIND(TLayeredWindow, TWindow)

  // Layer kAllLayers shows every layer's children and adds new children to every layer.
  static constexpr int kAllLayers = -1;

  // The number of layers is fixed here (a negative count means none); layer 0 is current.
  explicit TLayeredWindow(int layerCount);
  ~TLayeredWindow() override;

  // The base AddChild; the child then joins the current layer (every layer under kAllLayers) at the
  // front. A child that belongs to another layer stays visible until the next SelectLayer.
  bool AddChild(TWindow* child, bool init) override;
  // The base RemoveChild; the child leaves every layer.
  void RemoveChild(TWindow* child) override;

  // Hides every direct child and shows the windows of the layer (layer 0's for kAllLayers). Selecting
  // the current layer changes nothing; a layer outside kAllLayers .. count-1 is refused (logged).
  void SelectLayer(int layer);
  int GetCurrentLayer() const { return currentLayer_; }
  int GetLayerCount() const { return layerCount_; }
  // The children of the layer, front first; layer must lie in 0 .. count-1.
  const TQmLinkList<TWindow*>& GetLayer(int layer) const { return layers_[layer]; }

 private:
  int currentLayer_ = 0;
  int layerCount_;
  std::unique_ptr<TQmLinkList<TWindow*>[]> layers_;
};

}  // namespace TS50
