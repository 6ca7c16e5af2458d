// The window: the node of the retained window tree. Each window has one parent and an ordered list of
// children whose front is the topmost; every modal layer (TModalWindow) is the root of a tree drawn as
// one layer by the window manager. The window owns its children. Main thread only.
//
// Lifetimes: windows are deleted only through the manager's deferred destruction (or with an ancestor),
// never while one of their handlers runs. A window's destructor clears what it holds itself (its
// animation task) and tells the manager, which clears every holder outside the window.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/linklist.h"
#include "core/base/math/rect.h"
#include "core/base/string.h"
#include "core/base/system_event.h"

namespace TS50 {

class TMessage;
class TModalWindow;
class TWindow;
class TWindowAnim;
class TWindowSpider;
class TWindowStyle;

// A window class: its identity, and for the classes the script layer creates by type, the factory.
struct TWindowClass {
  TWindow* (*create)();
};
// A window class's identity: the address of its class record.
using TWindowClassId = const TWindowClass*;

// A new window of the class, or null for a class that is not created by type.
TWindow* CreateWindowOfClass(TWindowClassId id);

// Declares the class-identity operations of a window class: TS50_WINDOW_KIND(TScreen, TModalWindow).
#define TS50_WINDOW_KIND(Class, Base)                                                                    \
  static ::TS50::TWindowClassId ClassId() {                                                            \
    static const ::TS50::TWindowClass kClass{nullptr};                                                 \
    return &kClass;                                                                                    \
  }                                                                                                    \
  const char* GetClassName() const override { return #Class; }                                          \
  bool IsKindOf(::TS50::TWindowClassId id) const override { return id == Class::ClassId() || Base::IsKindOf(id); }

// The same for a class the script layer creates by type: its id carries Class::Create.
#define TS50_CREATABLE_WINDOW_KIND(Class, Base)                                                          \
  static ::TS50::TWindow* Create() { return new Class; }                                               \
  static ::TS50::TWindowClassId ClassId() {                                                            \
    static const ::TS50::TWindowClass kClass{&Class::Create};                                          \
    return &kClass;                                                                                    \
  }                                                                                                    \
  const char* GetClassName() const override { return #Class; }                                          \
  bool IsKindOf(::TS50::TWindowClassId id) const override { return id == Class::ClassId() || Base::IsKindOf(id); }

// The bits of the flag word. Fixed bits are set by constructors only; TWindow::SetFlags changes the
// settable ones.
enum TWindowFlags : uint32_t {
  kWindowModal = 0x1,
  kWindowFocusable = 0x2,
  kWindowScreenBit = 0x4,  // set by the root screen and pictures; nothing tests it
  kWindowBeginGroup = 0x8,
  kWindowEnabled = 0x100,
  kWindowVisible = 0x200,
  kWindowOpaque = 0x1000,
  kWindowInitPending = 0x2000,
  kWindowPostInitPending = 0x4000,
  kButtonSendToParent = 0x10000,
  kButtonClose = 0x20000,
  kButtonDefault = 0x40000,
  kButtonCancel = 0x80000,
};
constexpr uint32_t kWindowFixedFlags = 0xff0000f7;
constexpr uint32_t kWindowSettableFlags = 0x00ffff08;

// The ops of TWindow::Reorder.
enum TWindowReorder : int {
  kReorderToBack = 0,
  kReorderToFront = 1,
  kReorderForward = 2,
  kReorderBackward = 3,
  kReorderInFrontOf = 4,
};

class TWindow {
 public:
  static TWindow* Create() { return new TWindow; }
  static TWindowClassId ClassId() {
    static const TWindowClass kClass{&TWindow::Create};
    return &kClass;
  }
  virtual const char* GetClassName() const { return "TWindow"; }
  // True for the class's own id and every base's.
  virtual bool IsKindOf(TWindowClassId id) const { return id == ClassId(); }

  // Enabled and visible, with the low byte of the creation serial in bits 24-31.
  TWindow();
  // Ends the animation task's hold on the window, leaves its modal's opaque cover, deletes the children
  // front to back (they still see this window as their parent meanwhile) and tells the manager.
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // Called after AddChild with init, after a modal push and for overlays; false makes AddChild undo the
  // insertion.
  virtual bool OnAddedToParent() { return true; }
  // First initialisation phase: clears kWindowInitPending, takes "name" and places the window (first
  // layout pass). Overrides call the base.
  virtual void Init(TWindowStyle& style);
  // Second phase, after the children exist: clears kWindowPostInitPending, fits the window to its
  // children when "fit" is true and completes the layout (second pass). Overrides call the base.
  virtual void PostChildrenInit(TWindowStyle& style);
  // Draws the window itself, inside its viewport and clip.
  virtual void Draw() {}
  // Called after the children were drawn.
  virtual void PostDraw() {}
  // Puts the child at the front (topmost) unless it is listed already, makes this window its parent and
  // applies its size again; with init, asks it OnAddedToParent, and a refusal takes it out again, queues
  // it for destruction and gives false. The caller detaches the child from a previous parent first.
  virtual bool AddChild(TWindow* child, bool init);
  // Takes the child out of the list and clears its parent; its modal stops tracking it and forgets it as
  // an opaque cover. The child is not destroyed.
  virtual void RemoveChild(TWindow* child);
  // Called on every window of a popped modal, children first.
  virtual void OnModalPopped() {}
  // Only the text window scrolls.
  virtual void SetScroll(float /*position*/, int /*mode*/) {}
  // True when handled: the sender then deletes the message.
  virtual bool OnMessage(TMessage* /*message*/) { return false; }
  // Runs on every run of the window's animation task; true keeps the task running.
  virtual bool OnAnimate() { return false; }
  // Asks the nearest modal ancestor to start or stop reporting when the pointer leaves this window.
  virtual void TrackMouseLeave(bool on);

  // Input, in window coordinates; true when handled.
  virtual bool OnMouseDown(const TPoint& /*point*/) { return false; }
  virtual bool OnMouseButton(const TPoint& /*point*/, int /*code*/) { return false; }
  virtual bool OnMouseUp(const TPoint& /*point*/) { return false; }
  virtual bool OnMouseMove(const TPoint& /*point*/) { return false; }
  // The pointer left a tracked window, the window stopped being shown and enabled, or the pointer left
  // the application window.
  virtual bool OnMouseLeave() { return false; }
  // The left press this window took is over without its release reaching it: a modal opened over it, or
  // its release was lost (the next press came first). The window lets go as at a release away from it.
  virtual void OnPressEnded() {}
  // One code point, UTF-8 encoded.
  virtual bool OnChar(TString /*character*/) { return false; }
  // The key code is the event's code cut to a signed byte (special keys are negative); the modifier bits
  // are 1 Shift, 2 Ctrl, 4 Alt, 8 extended key.
  virtual bool OnKeyDown(int8_t /*key*/, uint32_t /*modifiers*/) { return false; }
  virtual bool OnKeyUp(int8_t /*key*/) { return false; }
  virtual bool OnMouseHover(const TPoint& /*point*/) { return false; }
  // The window has just received the focus.
  virtual void OnFocus(TWindow* /*previous*/) {}
  virtual void OnLoseFocus(TWindow* /*window*/) {}
  // SetFlags changed the flag word.
  virtual void OnFlagsChanged() {}

  // Messages: offers the message to this window, then to each ancestor up to the first modal layer
  // (included), then to that modal's default-focus window, then to the window script. Whoever handles
  // it deletes it; bubbling out of a tree without a modal layer deletes it too.
  void SendMessage(TMessage* message);

  // Hit testing and dispatch. A child qualifies when it and its ancestors up to the first modal layer
  // (or the top of its tree) are enabled and visible. The first qualifying child from `position` in the
  // child list (0: the front) toward the back whose rectangle holds the point (this window's
  // coordinates); this window when there is none.
  TWindow* ChildAtPointFrom(int position, const TPoint& point);
  TWindow* ChildAtPoint(const TPoint& point) { return ChildAtPointFrom(0, point); }
  // The deepest window under the point (this window's coordinates), this one when no child holds it;
  // null when a finite depth runs out (-1: no limit). Logs, once, a window whose class skipped the
  // base Init or PostChildrenInit.
  TWindow* WindowAtPoint(const TPoint& point, int depth);
  // Delivers the event (pointer points in this window's coordinates) to this window; unhandled, it falls
  // through to the deepest window behind it under the same point, else to the parent, never past a
  // modal layer. A left press may first move the focus to the nearest focusable window (not when
  // focusTried). True when some window handled it.
  bool DispatchEvent(const TSystemEvent& event, bool focusTried);

  // Tree and z-order.
  TWindow* GetParent() const { return parent_; }
  // The window's level in its tree: 1 for a window without a parent, one more for each parent above it.
  int GetNestingLevel() const;
  // Sets the field only; the previous parent.
  TWindow* SetParent(TWindow* parent);
  const TQmLinkList<TWindow*>& GetChildren() const { return children_; }
  // Moves the window in its parent's list (TWindowReorder); a missing sibling for kReorderInFrontOf
  // sends it to the back.
  void Reorder(int op, TWindow* sibling);
  void PutInFrontOf(TWindow* sibling) { Reorder(kReorderInFrontOf, sibling); }
  // This window when its name matches, else the first match among the children, front to back and
  // depth first, searched down to `depth` levels (-1: no limit).
  TWindow* FindChildWindow(const TString& name, int depth);
  // The nearest modal ancestor (not the window itself). Null when there is none, and when the walk meets
  // a window that is being destroyed.
  TModalWindow* GetParentModal() const;
  // At the first modal from the window up: whether it is enabled and visible; false when a window on
  // the way is not, or when no modal is reached.
  bool IsShownAndEnabled() const;
  // Visits the direct children front to back (reverse: back to front); the visited child may remove
  // itself. A false visit stops this level.
  void WalkChildren(TWindowSpider& spider, bool reverse);
  // Detaches every child and queues it for destruction; modal layers on the stack stay.
  void DeleteChildren();

  // Geometry. right = left + width, bottom = top + height; then the modal hears whether the window covers
  // it. Edges are held to +-kWindowCoordLimit (the first time logged with the window's name), so that
  // neither call can overflow.
  void SetSize(int width, int height);
  void MoveTo(int x, int y);
  const TRect& GetRect() const { return rect_; }
  int GetWidth() const { return rect_.Width(); }
  int GetHeight() const { return rect_.Height(); }
  TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
  // The rectangle shifted by the screen positions of the parents.
  TRect GetScreenRect() const;
  // The screen rectangle within its clip parent's (the root screen's for a modal or a parentless
  // window), with a negative left or top raised to 0.
  TRect GetClippedScreenRect() const;
  TPoint ToParent(const TPoint& point) const { return TPoint(point.x + rect_.left, point.y + rect_.top); }
  TPoint FromParent(const TPoint& point) const { return TPoint(point.x - rect_.left, point.y - rect_.top); }
  TPoint WindowToScreen(const TPoint& point) const;
  TPoint ScreenToWindow(const TPoint& point) const;
  // Grows the window to reach its direct children's right and bottom edges; never shrinks it.
  void FitToChildren();

  // Layout from the description keys "x", "y", "w", "h" and "align": the first pass places what it
  // can, the second completes it once the children exist.
  void ApplyLayout(TWindowStyle& style, bool secondPass);
  void ApplyLayoutX(TWindowStyle& style, bool secondPass);
  void ApplyLayoutY(TWindowStyle& style, bool secondPass);

  void SetName(const TString& name) { name_ = name; }
  TString GetName() const { return name_; }
  // The creation serial as "%8x"; modal ids and close-message names use it.
  TString GetId() const;
  uint32_t GetFlags() const { return flags_; }
  // Takes the settable bits from newFlags; an attempt to change a fixed bit is logged and ignored.
  void SetFlags(uint32_t newFlags);

  // Draws the window and its non-modal children, bottom first, in the window's viewport and clip. False
  // for an invisible window; true (drawing nothing) when its clip is empty.
  bool DrawTree(int pass);

  // The animation task, made on first use in the owning modal's task list and on its clock; null (logged)
  // for a window outside any modal.
  TWindowAnim* GetAnimTask();
  // From now on OnAnimate runs whenever the task is due, while it returns true (TAnimTask::Schedule).
  void ScheduleAnimation(int ms, int mode);
  // The task forgets the window and ends on its next run.
  void StopAnimation();

  // Marks the window and its subtree as being destroyed; GetParentModal stops at such windows.
  void MarkDying();
  bool IsDying() const { return dying_; }

 protected:
  // Constructors set fixed bits directly.
  uint32_t flags_;

 private:
  friend class TWindowAnim;

  // Tells the modal ancestor whether the window, opaque, covers it.
  void ReportOpaqueCover();
  // The rectangle from a corner and a size, each edge held to the coordinate limit.
  void SetRectSaturated(int64_t left, int64_t top, int64_t width, int64_t height);
  // In this window's child list: the entry of child.
  bool EraseChildEntry(TWindow* child);

  TWindow* parent_ = nullptr;
  TQmLinkList<TWindow*> children_;
  TRect rect_;
  TString name_;
  int serial_;
  TWindowAnim* animTask_ = nullptr;
  bool dying_ = false;
  bool coordLimitReported_ = false;
};

// The window as a T when its class is T or derives from T, else null (null for null).
template <typename T>
T* WindowCast(TWindow* window) {
  return window != nullptr && window->IsKindOf(T::ClassId()) ? static_cast<T*>(window) : nullptr;
}

// Window coordinates and sizes are held to this magnitude, so that no sum of two of them leaves the int
// range.
constexpr int kWindowCoordLimit = 1 << 28;
// Windows a script makes or opens nest no deeper (see TWindow::GetNestingLevel): the walks over a tree
// (drawing, hit testing, finding a window by name, destroying) recurse once a level and look up the whole
// chain of parents, so a script nesting window in window without end would carry them past the end of
// the stack, and take ever longer before that.
constexpr int kMaxWindowNesting = 256;
// The value truncated toward zero and held to +-kWindowCoordLimit; NaN gives 0.
int SaturateWindowCoord(double value);
// A picture's scale as windows take it: a non-finite scale counts as 1, and one beyond the coordinate
// limit is held to it (no picture of a pixel or more could be shown larger).
float WindowScale(double scale);

// One axis of a layout: resolves the coded position and size against the parent's extent on that axis
// (none: no parent, the codes stay). centre and far are the axis's align bits. False, logged, for a
// combination without a meaning (a far-coded negative size with a plain position): the axis is to be
// left as it is. Values beyond +-2^28 are clamped first.
bool ApplyLayoutAxis(int& pos, int& size, std::optional<int> parentExtent, bool centre, bool far);
// A coded position against the parent's extent, for a window of the given size.
int ResolveLayoutCoord(int pos, int parentExtent, int size);
// A centred or far-edge position with a far-edge-coded size.
void ResolveLayoutSpan(int& pos, int& size, int parentExtent);

}  // namespace TS50
