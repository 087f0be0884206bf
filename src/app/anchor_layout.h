// Anchored placement of child controls, as the window was designed: each
// control keeps a fixed distance to the edges of its parent's client area that
// it is anchored to. Anchored to left and right it stretches with the width,
// anchored to the right only it moves with the right edge; the same holds for
// top and bottom. Anchored to neither edge of an axis it stays where designed
// on that axis.
//
// Geometry is in the parent's pixels. Not thread-safe (UI thread only).

#ifndef KTVCAT_APP_ANCHOR_LAYOUT_H_
#define KTVCAT_APP_ANCHOR_LAYOUT_H_

#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace ktvcat::app {

enum Anchor : unsigned {
  kAnchorLeft = 1u << 0,
  kAnchorTop = 1u << 1,
  kAnchorRight = 1u << 2,
  kAnchorBottom = 1u << 3,
};
inline constexpr unsigned kAnchorLeftTop = kAnchorLeft | kAnchorTop;
inline constexpr unsigned kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;

class AnchorLayout {
 public:
  // `design_client` is the parent's client size that the design rectangles refer to.
  explicit AnchorLayout(QSize design_client);

  // Places `control` at `design_rect` and remembers its anchors (a set of
  // Anchor bits). The control must outlive the layout or be removed with it.
  void Place(QWidget* control, QRect design_rect, unsigned anchors = kAnchorLeftTop);

  // Moves and sizes every placed control for a client area of `client`.
  void Apply(QSize client) const;

  // Where a control designed at `design_rect` goes in a client area of `client`.
  QRect Arrange(QRect design_rect, unsigned anchors, QSize client) const;

 private:
  struct Entry {
    QWidget* control;
    QRect design_rect;
    unsigned anchors;
  };
  QSize design_client_;
  std::vector<Entry> entries_;
};

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_ANCHOR_LAYOUT_H_
