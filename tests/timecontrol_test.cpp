#include <gtest/gtest.h>

#include <climits>

#include "platform.h"
#include "search.h"
#include "support.h"
#include "timecontrol.h"

namespace {

class TimeControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_limits = SearchLimits{0, 0, 0, 0, 2000, 2000};
    g_limitStrength = false;
    g_iterPV.clear();
    ResetThink(THINK_PLAY, false);
  }
  void TearDown() override {
    g_limits = SearchLimits{0, 0, 0, 0, 2000, 2000};
    g_limitStrength = false;
    g_limitNps = 2000000;
    g_iterPV.clear();
    ResetThink(THINK_NONE, false);
  }
};

TEST_F(TimeControlTest, AllocateTime) {
  const struct {
    int rest, inc, hard, soft;
  } cases[] = {
      {60000, 0, 3000, 1500},
      {60000, 2000, 5000, 2500},
      {1500, 2000, 75, 37},          // the increment would leave less than a second
      {21000, 18950, 20000, 10000},  // 1050 + 18950 leaves just over a second
      {21000, 18951, 1050, 525},     // exactly 999 ms would be left: no increment
      // Under a running clock the budget never becomes 0, which would mean "no limit".
      {10, 0, 1, 0},
      {0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    g_limits.m_inc = c.inc;
    g_limits.m_maxDepth = 7;
    g_limits.m_nodes = 99;
    AllocateTime(c.rest);
    EXPECT_EQ(g_limits, (SearchLimits{c.rest, 0, c.inc, 0, c.soft, c.hard}))
        << c.rest << " + " << c.inc;
  }
}

TEST_F(TimeControlTest, SetElo) {
  const struct {
    int elo, nps;
  } cases[] = {
#ifdef _WIN32
      {1200, 1125}, {1800, 35566}, {2100, 200000}, {2400, 1124683}, {2500, 2000000},
#else
      {1200, 1124}, {1800, 35565}, {2100, 200000}, {2400, 1124682}, {2500, 2000000},
#endif
  };
  for (const auto& c : cases) {
    g_limitStrength = false;
    SetElo(c.elo);
    EXPECT_EQ(g_limitNps, c.nps) << c.elo;
    EXPECT_FALSE(g_limitStrength);
  }
}

TEST_F(TimeControlTest, LimitSetters) {
  const SearchLimits start{1, 2, 3, 4, 5, 6};
  const struct {
    void (*set)();
    SearchLimits expected;
  } cases[] = {
      {[] { SetFixedTime(500); }, {500, 0, 3, 0, 500, 500}},
      {[] { SetDepthLimit(5); }, {0, 5, 3, 0, 0, 0}},
      {[] { SetNodeLimit(100000); }, {0, 0, 3, 100000, 0, 0}},
      {[] { ClearLimits(); }, {0, 0, 3, 0, 0, 0}},
      // A negative count widens with its sign: a limit that is never reached.
      {[] { SetNodeLimit(U64(int64_t(-5))); }, {0, 0, 3, U64(int64_t(-5)), 0, 0}},
  };
  for (const auto& c : cases) {
    g_limits = start;
    c.set();
    EXPECT_EQ(g_limits, c.expected);
  }
}

TEST_F(TimeControlTest, CheckLimits) {
  const struct {
    bool haveMove;
    int mode;
    int hardTime;  // ms; the clock is set so that 100 ms have passed
    U64 nodeLimit;
    U64 nodes;
    int stop;
  } cases[] = {
      {false, THINK_PLAY, 50, 0, 0, STOP_NONE},  // no move yet: nothing stops
      {false, THINK_PLAY, 0, 10, 20, STOP_NONE},    {true, THINK_PLAY, 50, 0, 0, STOP_MOVE},
      {true, THINK_EPD, 50, 0, 0, STOP_MOVE},       {true, THINK_PLAY, 100000, 0, 0, STOP_NONE},
      {true, THINK_PLAY, 0, 10, 10, STOP_MOVE},     {true, THINK_PLAY, 0, 10, 9, STOP_NONE},
      {true, THINK_ANALYZE, 50, 10, 20, STOP_NONE},  // analysis is never limited
      {true, THINK_PLAY, 0, 0, 1000000, STOP_NONE},  // 0 means no limit
  };
  for (const auto& c : cases) {
    g_iterPV.clear();
    if (c.haveMove) g_iterPV.push_back(Move(E2, E4, PW));
    g_thinkMode = c.mode;
    g_limits = SearchLimits{0, 0, 0, c.nodeLimit, 0, c.hardTime};
    g_nodes = c.nodes;
    g_stop = STOP_NONE;
    g_startTime = NowMs() - 100;
    CheckLimits();
    EXPECT_EQ(g_stop, c.stop) << c.haveMove << " " << c.mode << " " << c.hardTime << " "
                              << c.nodeLimit << " " << c.nodes;
  }
}

// The search runs its duties only from the count this names, so it must never lie beyond a
// count at which CheckLimits would act: the next clock read, the node limit, or every node
// while the limiter runs.
TEST_F(TimeControlTest, NextLimitNode) {
  constexpr U64 NEVER = ~U64(0);
  const struct {
    bool haveMove;
    int mode;
    bool limiter;
    int hardTime;
    U64 nodeLimit;
    U64 nodes;
    U64 next;
  } cases[] = {
      {false, THINK_PLAY, false, 50, 10, 0, NEVER},  // no move yet: nothing acts
      {true, THINK_ANALYZE, false, 50, 10, 0, NEVER},
      {true, THINK_PLAY, false, 0, 0, 5, NEVER},
      {true, THINK_PLAY, false, 50, 0, 0, 256},
      {true, THINK_PLAY, false, 50, 0, 255, 256},
      {true, THINK_EPD, false, 50, 0, 256, 512},
      {true, THINK_PLAY, false, 0, 1000, 7, 1000},
      {true, THINK_PLAY, false, 50, 1000, 7, 256},
      {true, THINK_PLAY, false, 50, 100, 7, 100},
      {true, THINK_PLAY, false, 0, 1000, 1000, 1001},  // past the limit: every node
      {true, THINK_PLAY, false, 0, 1000, 5000, 5001},
      {false, THINK_NONE, true, 0, 0, 5, 0},  // the limiter acts at every node
  };
  for (const auto& c : cases) {
    g_iterPV.clear();
    if (c.haveMove) g_iterPV.push_back(Move(E2, E4, PW));
    g_thinkMode = c.mode;
    g_limitStrength = c.limiter;
    g_limits = SearchLimits{0, 0, 0, c.nodeLimit, 0, c.hardTime};
    g_nodes = c.nodes;
    EXPECT_EQ(NextLimitNode(), c.next) << c.haveMove << " " << c.mode << " " << c.limiter << " "
                                       << c.hardTime << " " << c.nodeLimit << " " << c.nodes;
  }
}

TEST_F(TimeControlTest, IterationRules) {
  g_startTime = NowMs() - 100;
  g_limits.m_softTime = 50;
  ApplySoftTimeRule();
  EXPECT_EQ(g_stop, STOP_MOVE);
  g_stop = STOP_NONE;
  g_limits.m_softTime = 0;
  ApplySoftTimeRule();
  EXPECT_EQ(g_stop, STOP_NONE);

  SetDepthLimit(5);
  ApplyDepthRule(4);
  EXPECT_EQ(g_stop, STOP_NONE);
  ApplyDepthRule(5);
  EXPECT_EQ(g_stop, STOP_MOVE);

  // Extension: while the clock holds more than ten budgets, each failed iteration adds half
  // the hard limit to both limits.
  g_limits = SearchLimits{60000, 0, 0, 0, 1500, 3000};
  ApplyExtensionRule();
  EXPECT_EQ(g_limits.m_softTime, 3000);
  EXPECT_EQ(g_limits.m_hardTime, 4500);
  ApplyExtensionRule();
  EXPECT_EQ(g_limits.m_softTime, 5250);
  EXPECT_EQ(g_limits.m_hardTime, 6750);
  g_limits = SearchLimits{30000, 0, 0, 0, 1500, 3000};  // exactly ten: no extension
  ApplyExtensionRule();
  EXPECT_EQ(g_limits.m_hardTime, 3000);
}

TEST_F(TimeControlTest, ElapsedMsCountsFromTheStartAndSaturates) {
  g_startTime = NowMs() - 1500;
  EXPECT_GE(ElapsedMs(), 1500);
  EXPECT_LT(ElapsedMs(), 60000);
  g_startTime = NowMs() - (int64_t(1) << 40);
  EXPECT_EQ(ElapsedMs(), INT_MAX);
}

// A target speed of zero or below is taken as one node per second; the limiter must neither
// divide by it nor sleep past the hard limit under a clock.
TEST_F(TimeControlTest, LimitSpeedWithoutATargetSpeed) {
  g_limitStrength = true;
  for (int nps : {0, -5}) {
    g_limitNps = nps;
    g_nodes = 0;
    g_limits = SearchLimits{0, 0, 0, 0, 0, 0};
    g_startTime = NowMs();
    LimitSpeed();  // no node searched yet: never ahead
    OutputDelay();

    g_nodes = 1000000;
    g_limits = SearchLimits{100000, 0, 0, 0, 1, 1};
    g_startTime = NowMs() - 2;
    const int64_t before = NowMs();
    LimitSpeed();
    OutputDelay();
    EXPECT_LT(NowMs() - before, 1000) << nps;
  }
}

}  // namespace
