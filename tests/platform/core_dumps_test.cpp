#include "common/core_dumps.h"

#include <gtest/gtest.h>

namespace meridian {
namespace {

TEST(CoreDumps, OffTheProcessIsNotDumpableAndHasNoCoreLimitUntilAllowedAgain) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
  const CoreDumps saved = CoreDumps::disable();
  rlimit off{};
  getrlimit(RLIMIT_CORE, &off);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  EXPECT_EQ(off.rlim_cur, 0u);
  EXPECT_EQ(off.rlim_max, before.rlim_max);

  saved.allow();
  rlimit again{};
  getrlimit(RLIMIT_CORE, &again);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
  EXPECT_EQ(again.rlim_cur, before.rlim_cur);
  EXPECT_EQ(again.rlim_max, before.rlim_max);
}

}  // namespace
}  // namespace meridian
