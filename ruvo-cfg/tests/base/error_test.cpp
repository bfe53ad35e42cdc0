#include <gtest/gtest.h>

#include <cerrno>

#include "ruvo_cfg/error.hpp"

using namespace ruvo_cfg;

TEST(Error, ChainIsJoinedWithColonAndBlank) {
  Error inner("disk on fire");
  Error outer = inner.context("reading a.cfg").context("loading map");
  EXPECT_EQ(err(outer), "loading map: reading a.cfg: disk on fire");
  EXPECT_EQ(err(inner), "disk on fire");
}

TEST(Error, OsErrorKinds) {
  EXPECT_EQ(os_error(ENOENT).kind, ErrorKind::NotFound);
  EXPECT_EQ(os_error(EACCES).kind, ErrorKind::Os);
  EXPECT_EQ(os_error(EACCES).os_errno, EACCES);
  EXPECT_FALSE(os_error(ENOENT).message.empty());
}
