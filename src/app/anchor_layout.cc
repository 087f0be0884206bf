#include "app/anchor_layout.h"

#include <algorithm>

namespace ktvcat::app {
namespace {

// One axis: the start and length of a span designed at `start`/`length` within
// `design_extent`, for an extent of `extent`.
void ArrangeAxis(int start, int length, int design_extent, int extent, bool near, bool far,
                 int* out_start, int* out_length) {
  const int far_margin = design_extent - (start + length);
  if (near && far) {
    *out_start = start;
    *out_length = std::max(0, extent - far_margin - start);
  } else if (far) {
    *out_start = extent - far_margin - length;
    *out_length = length;
  } else {
    // Anchored to the near edge (or to neither): stays where it was designed.
    *out_start = start;
    *out_length = length;
  }
}

}  // namespace

AnchorLayout::AnchorLayout(QSize design_client) : design_client_(design_client) {}

void AnchorLayout::Place(QWidget* control, QRect design_rect, unsigned anchors) {
  entries_.push_back({control, design_rect, anchors});
  control->setGeometry(design_rect);
}

QRect AnchorLayout::Arrange(QRect design_rect, unsigned anchors, QSize client) const {
  int x = 0, width = 0, y = 0, height = 0;
  ArrangeAxis(design_rect.x(), design_rect.width(), design_client_.width(), client.width(),
              anchors & kAnchorLeft, anchors & kAnchorRight, &x, &width);
  ArrangeAxis(design_rect.y(), design_rect.height(), design_client_.height(), client.height(),
              anchors & kAnchorTop, anchors & kAnchorBottom, &y, &height);
  return QRect(x, y, width, height);
}

void AnchorLayout::Apply(QSize client) const {
  for (const Entry& entry : entries_) {
    entry.control->setGeometry(Arrange(entry.design_rect, entry.anchors, client));
  }
}

}  // namespace ktvcat::app
