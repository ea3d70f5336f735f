// The main function of every unit-test executable: each test starts from
// the runtime as a fresh process has it (reset_runtime), so that no test
// depends on what another left behind, in whatever order they run.
#include <gtest/gtest.h>

#include "frame/subsystems.h"

namespace {

class FreshRuntime : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { zk::reset_runtime(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntime);
  return RUN_ALL_TESTS();
}
