// The window: the node of the retained window tree. Each window has one parent and an ordered list of
// children whose front is the topmost; every modal layer (TModalWindow) is the root of a tree drawn as
// one layer by the window manager. The window owns its children. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/linklist.h"
#include "core/base/math/rect.h"
#include "core/base/string.h"

namespace TS50 {

// A window class's identity: the address of a static per-class function.
using TWindowClassId = const void*;

// Declares the class-identity operations of a window class: TS50_WINDOW_KIND(TScreen, TModalWindow).
#define TS50_WINDOW_KIND(Class, Base)                                                                    \
  static ::TS50::TWindowClassId ClassId() { return reinterpret_cast<::TS50::TWindowClassId>(&Class::ClassId); } \
  const char* GetClassName() const override { return #Class; }                                          \
  bool IsKindOf(::TS50::TWindowClassId id) const override { return id == Class::ClassId() || Base::IsKindOf(id); }

// The bits of the flag word. Fixed bits are set by constructors only; TWindow::SetFlags changes the
// settable ones.
enum TWindowFlags : uint32_t {
  kWindowModal = 0x1,
  kWindowFocusable = 0x2,
  kWindowScreenBit = 0x4,  // set by the root screen; nothing tests it
  kWindowBeginGroup = 0x8,
  kWindowEnabled = 0x100,
  kWindowVisible = 0x200,
  kWindowOpaque = 0x1000,
  kWindowInitPending = 0x2000,
  kWindowPostInitPending = 0x4000,
};
constexpr uint32_t kWindowFixedFlags = 0xff0000f7;
constexpr uint32_t kWindowSettableFlags = 0x00ffff08;

class TWindow {
 public:
  static TWindowClassId ClassId() { return reinterpret_cast<TWindowClassId>(&TWindow::ClassId); }
  virtual const char* GetClassName() const { return "TWindow"; }
  // True for the class's own id and every base's.
  virtual bool IsKindOf(TWindowClassId id) const { return id == ClassId(); }

  // Enabled and visible, with the low byte of the creation serial in bits 24-31.
  TWindow();
  // Deletes the children, front to back (they still see this window as their parent meanwhile).
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // Called after AddChild with init, after a modal push and for overlays; false makes AddChild undo the
  // insertion.
  virtual bool OnAddedToParent() { return true; }
  // Draws the window itself, inside its viewport and clip.
  virtual void Draw() {}
  // Called after the children were drawn.
  virtual void PostDraw() {}
  // Puts the child at the front (topmost) unless it is listed already, makes this window its parent and
  // applies its size again; with init, asks it OnAddedToParent, and a refusal takes it out again and
  // gives false. The caller detaches the child from a previous parent first.
  virtual bool AddChild(TWindow* child, bool init);
  // Takes the child out of the list and clears its parent; it is not destroyed.
  virtual void RemoveChild(TWindow* child);

  TWindow* GetParent() const { return parent_; }
  const TQmLinkList<TWindow*>& GetChildren() const { return children_; }

  // right = left + width, bottom = top + height.
  void SetSize(int width, int height);
  const TRect& GetRect() const { return rect_; }
  int GetWidth() const { return rect_.Width(); }
  int GetHeight() const { return rect_.Height(); }
  // The rectangle shifted by the screen positions of the parents.
  TRect GetScreenRect() const;

  void SetName(const TString& name) { name_ = name; }
  TString GetName() const { return name_; }
  uint32_t GetFlags() const { return flags_; }
  // Takes the settable bits from newFlags; an attempt to change a fixed bit is logged and ignored.
  void SetFlags(uint32_t newFlags);

  // Draws the window and its non-modal children, bottom first, in the window's viewport and clip. False
  // for an invisible window; true (drawing nothing) when its clip is empty.
  bool DrawTree(int pass);

 protected:
  // Constructors set fixed bits directly.
  uint32_t flags_;

 private:
  TWindow* parent_ = nullptr;
  TQmLinkList<TWindow*> children_;
  TRect rect_;
  TString name_;
  int serial_;
};

}  // namespace TS50
