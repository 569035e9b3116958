// The layer is started once for all tests, on the offscreen platform CTest selects.
#include <gtest/gtest.h>

#include "platform/ui.h"

namespace {

struct UiEnvironment : ::testing::Environment {
  void SetUp() override {
    static int argc = 1;
    static char name[] = "wordgrind_tests";
    static char* argv[] = {name, nullptr};
    ui_init(argc, argv);
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
