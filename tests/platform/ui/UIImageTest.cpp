/*
 * Checks that a UIImage keeps its fill amount within 0 to 1 whatever it is given, first with
 * single values and then with long runs of small steps. Exact comparison is deliberate, since code
 * that waits for a gauge to read exactly 0 or 1 depends on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HeadlessRuntime.h"
#include "platform/ui/UIImage.h"

namespace pc {
namespace {

TEST(UIImageTest, FillAmountIsClampedToZeroToOne) {
  struct Case {
    float set;
    float expected;
  };
  const Case cases[] = {
      {0.5f, 0.5f},
      {0.0f, 0.0f},
      {1.0f, 1.0f},
      {1.0084f, 1.0f},   // a gauge topped up past full
      {-0.0084f, 0.0f},  // a gauge drained past empty
      {120.0f, 1.0f},
      {std::numeric_limits<float>::infinity(), 1.0f},
      {-std::numeric_limits<float>::infinity(), 0.0f},
      {std::nanf(""), 0.0f},
  };
  test::HeadlessRuntime rt;
  UIImage* image = nullptr;
  rt.Load("S", [&](Scene& s) { image = &s.CreateObject("gauge").AddComponent<UIImage>(); });
  // Read before the first set: a new image starts full.
  EXPECT_EQ(image->fillAmount(), 1.0f);
  for (const Case& c : cases) {
    image->SetFillAmount(c.set);
    EXPECT_EQ(image->fillAmount(), c.expected) << "set " << c.set;
  }
}

TEST(UIImageTest, GaugeSteppedDownPastEmptyReadsExactlyZeroAndFillsBackToExactlyOne) {
  UIImage gauge;
  // 119 steps of 0.0084 leave about 0.0004, so the 120th would go below zero without the clamp.
  for (int tick = 0; tick < 120; ++tick) gauge.SetFillAmount(gauge.fillAmount() - 0.0084f);
  EXPECT_EQ(gauge.fillAmount(), 0.0f);
  // Each frame adds 0.004, so about 250 frames fill the gauge and the rest push against the upper
  // limit.
  for (int frame = 0; frame < 400; ++frame) gauge.SetFillAmount(gauge.fillAmount() + 0.02f / 5.0f);
  EXPECT_EQ(gauge.fillAmount(), 1.0f);  // the refill animation stops on an exact 1
}

}  // namespace
}  // namespace pc
