/*
 * Checks that SimpleToast reaches the overlay service and that a toast leaves the screen on time,
 * with a new harness per case so no earlier toast is running.
 */
#include "game/shop/SimpleToast.h"
#include "services/toast/OverlayToast.h"
#include "support/GameHarness.h"

namespace g22::test {
namespace {

struct ToastCase {
  const char* text;
  SimpleToast::ToastLength length;
  double shownUntil;
};

TEST(ToastTest, OverlayLastsTheShortOrLongDuration) {
  const ToastCase cases[] = {{"Curto", SimpleToast::LENGTH_SHORT, 2.0}, {"Longo", SimpleToast::LENGTH_LONG, 3.5}};
  for (const ToastCase& c : cases) {
    GameHarness h;
    auto* toast = dynamic_cast<OverlayToast*>(h.W().GetService<PlatformToast>());
    ASSERT_NE(toast, nullptr);
    SimpleToast::MakeToast(h.W(), c.text, c.length);
    EXPECT_EQ(toast->CurrentText(), c.text);
    // For the short toast the readings fall at 1.9 s and, after one frame and 0.2 s more, at about
    // 2.12 s, on either side of 2.0 s.
    h.RunFor(c.shownUntil - 0.1);
    EXPECT_TRUE(toast->Visible()) << c.text;
    h.Step(1);
    EXPECT_EQ(h.Str("@toastView.active"), "true");
    h.RunFor(0.2);
    EXPECT_FALSE(toast->Visible()) << c.text;
  }
}

TEST(ToastTest, NullTextShowsNothing) {
  GameHarness h;
  auto* toast = dynamic_cast<OverlayToast*>(h.W().GetService<PlatformToast>());
  ASSERT_NE(toast, nullptr);
  SimpleToast::MakeToast(h.W(), nullptr, SimpleToast::LENGTH_LONG);
  EXPECT_FALSE(toast->Visible());
  // A normal text afterwards shows that the null one did not block later toasts.
  h.Cmd("call SimpleToast.MakeToast \"Oi\"");
  EXPECT_EQ(toast->CurrentText(), "Oi");
}

}  // namespace
}  // namespace g22::test
