// Tests of anchored placement: stretching, moving and staying per anchor set.

#include "app/anchor_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace ktvcat::app {
namespace {

TEST(AnchorLayoutTest, ArrangesByAnchors) {
  // Rows work from the client's growth over this size: 600x400 adds 146 and 63, so the top-right
  // control moves from x 362 to 508 and the stretched one grows from 452x271 to 598x334. At 10x10
  // the growth is -444 and -327, which leaves width 8 and a height of -56 that is held at 0.
  const AnchorLayout layout(QSize(454, 337));
  struct Case {
    const char* what;
    QRect design;
    unsigned anchors;
    QSize client;
    QRect expected;
  };
  const Case cases[] = {
      {"left-top stays", QRect(12, 8, 67, 13), kAnchorLeftTop, QSize(800, 600),
       QRect(12, 8, 67, 13)},
      {"top-right follows the right edge", QRect(362, 5, 75, 25), kAnchorTop | kAnchorRight,
       QSize(600, 400), QRect(508, 5, 75, 25)},
      {"all four stretch", QRect(-1, 64, 452, 271), kAnchorAll, QSize(600, 400),
       QRect(-1, 64, 598, 334)},
      {"all four at the designed size", QRect(-1, 64, 452, 271), kAnchorAll, QSize(454, 337),
       QRect(-1, 64, 452, 271)},
      {"all four never below zero", QRect(-1, 64, 452, 271), kAnchorAll, QSize(10, 10),
       QRect(-1, 64, 8, 0)},
      {"bottom only moves down", QRect(10, 300, 50, 20), kAnchorLeft | kAnchorBottom,
       QSize(454, 437), QRect(10, 400, 50, 20)},
      {"no anchors stays", QRect(10, 300, 50, 20), 0, QSize(900, 900), QRect(10, 300, 50, 20)},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(layout.Arrange(c.design, c.anchors, c.client), c.expected) << c.what;
  }
}

TEST(AnchorLayoutTest, PlaceSetsTheDesignAndApplyMovesEveryControl) {
  QWidget parent;
  // The parent deletes both children when it goes out of scope.
  QWidget* fixed = new QWidget(&parent);
  QWidget* stretched = new QWidget(&parent);
  AnchorLayout layout(QSize(100, 100));
  layout.Place(fixed, QRect(10, 10, 20, 20), kAnchorTop | kAnchorRight);
  layout.Place(stretched, QRect(0, 50, 100, 50), kAnchorAll);
  // Place alone must already have set the geometry, as Apply has not run yet.
  EXPECT_EQ(fixed->geometry(), QRect(10, 10, 20, 20));
  EXPECT_EQ(stretched->geometry(), QRect(0, 50, 100, 50));

  // Growth is 200 by 100: x goes from 10 to 210, and 100x50 becomes 300x150.
  layout.Apply(QSize(300, 200));
  EXPECT_EQ(fixed->geometry(), QRect(210, 10, 20, 20));
  EXPECT_EQ(stretched->geometry(), QRect(0, 50, 300, 150));

  // Zero growth must restore the designed rectangles, which fails if Apply starts from the current
  // geometry.
  layout.Apply(QSize(100, 100));  // and back
  EXPECT_EQ(fixed->geometry(), QRect(10, 10, 20, 20));
  EXPECT_EQ(stretched->geometry(), QRect(0, 50, 100, 50));
}

}  // namespace
}  // namespace ktvcat::app
