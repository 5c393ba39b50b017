# A small system for the layering check: low <- mid <- top, a test-only fake
# above low, two libraries in a ring and a header in two libraries. Its files
# break the layering on purpose; expect_breaches.cmake lists how.
set(GD_LAYER_UNITS "low;mid;top;fake;ring_a;ring_b")
set(GD_LAYER_TEST_ONLY "fake")
set(GD_LAYER_low_FILES "low/low.h;low/low_detail.h;low/low.cpp;low/reaches_up.h")
set(GD_LAYER_low_LINKS "Threads::Threads")
set(GD_LAYER_mid_FILES "mid/mid.h;mid/mid.cpp")
set(GD_LAYER_mid_LINKS "low")
set(GD_LAYER_top_FILES "top/top.h;top/top.cpp")
set(GD_LAYER_top_LINKS "mid;fake")
set(GD_LAYER_fake_FILES "fake/fake.h;fake/both.h")
set(GD_LAYER_fake_LINKS "low")
set(GD_LAYER_ring_a_FILES "fake/both.h")
set(GD_LAYER_ring_a_LINKS "ring_b")
set(GD_LAYER_ring_b_FILES "")
set(GD_LAYER_ring_b_LINKS "ring_a")
