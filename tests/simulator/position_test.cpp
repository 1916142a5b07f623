#include "simulator/position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brenvik {
namespace {

const double kJustBelow10 = std::nextafter(10.0, 0.0);
const double kJustAbove_10 = std::nextafter(-10.0, 0.0);

struct Step {
  BarRois rois;
  bool lastBar = false;
};

// Drives a fresh position through `steps`; a close before the last step is a failure. The
// same steps are run again with the exits recorded, which must not change the position.
struct Outcome {
  bool closed = false;
  Position pos;
  std::vector<BookedExit> booked;  // every step's recorded exits, in order
};
Outcome run(const std::vector<Step>& steps) {
  Outcome o;
  Position recorded;
  BarExits exits;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    o.closed = manageBar(o.pos, steps[i].rois, steps[i].lastBar);
    if (o.closed && i + 1 < steps.size()) ADD_FAILURE() << "closed early, on step " << i;
    EXPECT_EQ(manageBar(recorded, steps[i].rois, steps[i].lastBar, &exits), o.closed);
    o.booked.insert(o.booked.end(), exits.items.begin(), exits.items.begin() + exits.count);
  }
  EXPECT_EQ(recorded.remain, o.pos.remain);
  EXPECT_EQ(recorded.realized, o.pos.realized);
  EXPECT_EQ(recorded.nextTP, o.pos.nextTP);
  EXPECT_EQ(recorded.peak, o.pos.peak);
  return o;
}

void expectBooked(const std::vector<BookedExit>& got, const std::vector<BookedExit>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].reason, want[k].reason);
    EXPECT_EQ(got[k].rung, want[k].rung);
    EXPECT_EQ(got[k].fraction, want[k].fraction);
    EXPECT_EQ(got[k].roi, want[k].roi);
  }
}

constexpr ExitReason kTP = ExitReason::TakeProfit;
constexpr ExitReason kStop = ExitReason::Stop;
constexpr ExitReason kLast = ExitReason::LastCandle;
// The second rung's share: 0.67 - 0.34 in binary64.
const double kRung2 = 0.67 - 0.34;
// What the third rung is capped to: 1 - 0.34 - 0.33... as the ladder leaves it.
const double kRung3 = 0.3299999999999999;

// Exact ROIs that prices cannot produce: a rung reached exactly at its level, a stop exactly at
// -10, and the ladder's fractions in floating point.
TEST(ManageBarTest, LadderAndExit) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool closed;
    double remain, realized;
    int64_t nextTP;
    std::vector<BookedExit> booked;
  };
  const Case kCases[] = {
      {"peak just below rung 0 takes nothing", {{{kJustBelow10, -1, 0}}}, false, 1, 0, 0, {}},
      {"peak at rung 0 takes it",
       {{{10, -1, 0}}},
       false,
       0.6599999999999999,
       3.4000000000000004,
       1,
       {{kTP, 1, 0.34, 10}}},
      {"peak at rung 1 takes rungs 0 and 1",
       {{{15, -1, 0}}},
       false,
       0.3299999999999999,
       8.350000000000001,
       2,
       {{kTP, 1, 0.34, 10}, {kTP, 2, kRung2, 15}}},
      // 1.0 - 0.67 is capped to what remains; uncapped it would leave -5.6e-17 open and book
      // 14.950000000000001. The close that follows finds nothing open and records nothing.
      {"peak at rung 2 empties and closes, whatever the close",
       {{{20, -1, -50}}},
       true,
       0,
       14.95,
       3,
       {{kTP, 1, 0.34, 10}, {kTP, 2, kRung2, 15}, {kTP, 3, kRung3, 20}}},
      {"rungs over three bars",
       {{{12, -1, 0}}, {{16, -1, 0}}, {{25, -1, -50}}},
       true,
       0,
       14.95,
       3,
       {{kTP, 1, 0.34, 10}, {kTP, 2, kRung2, 15}, {kTP, 3, kRung3, 20}}},
      {"all three rungs and the stop on one bar",
       {{{20, -10, 0}}},
       true,
       0,
       14.95,
       3,
       {{kTP, 1, 0.34, 10}, {kTP, 2, kRung2, 15}, {kTP, 3, kRung3, 20}}},
      {"worst at -10 stops", {{{0, -10, 5}}}, true, 1, -10, 0, {{kStop, 0, 1, -10}}},
      {"worst just above -10 stays open", {{{0, kJustAbove_10, 5}}}, false, 1, 0, 0, {}},
      {"worst -35 still closes at -10", {{{0, -35, -30}}}, true, 1, -10, 0, {{kStop, 0, 1, -10}}},
      {"rung 0 then the stop on one bar",
       {{{12, -11, 0}}},
       true,
       0.6599999999999999,
       -3.1999999999999993,
       1,
       {{kTP, 1, 0.34, 10}, {kStop, 0, 0.6599999999999999, -10}}},
      {"last bar closes the rest at the close",
       {{{5, -5, 3, true}}},
       true,
       1,
       3,
       0,
       {{kLast, 0, 1, 3}}},
      {"a rung, then the last bar",
       {{{11, -5, 3}}, {{5, -5, 2.5}, true}},
       true,
       0.6599999999999999,
       5.050000000000001,
       1,
       {{kTP, 1, 0.34, 10}, {kLast, 0, 0.6599999999999999, 2.5}}},
      {"the stop wins over the last bar",
       {{{5, -12, -11, true}}},
       true,
       1,
       -10,
       0,
       {{kStop, 0, 1, -10}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.steps);
    EXPECT_EQ(o.closed, c.closed);
    EXPECT_EQ(o.pos.remain, c.remain);
    EXPECT_EQ(o.pos.realized, c.realized);
    EXPECT_EQ(o.pos.nextTP, c.nextTP);
    expectBooked(o.booked, c.booked);
  }
}

TEST(BarRoisTest, LongAndShort) {
  struct Case {
    const char* name;
    Side side;
    double entry;
    Candle bar;
    BarRois want;
  };
  // Long from 37 to 51.81: (ratio - 1) * 500 would end in ...516.
  const Case kCases[] = {
      {"long: High, Low, Close over the entry",
       Side::Long,
       37,
       {0, 0, 51.81, 36.2, 40.01, 0},
       {200.13513513513513, -10.810810810810755, 40.67567567567565}},
      {"short: the entry over Low, High, Close",
       Side::Short,
       50,
       {0, 0, 50.5, 45.9, 46.5, 0},
       {44.662309368191714, -4.950495049504955, 37.6344086021505}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Position pos;
    pos.side = c.side;
    pos.entry = c.entry;
    const BarRois r = barRois(pos, c.bar);
    EXPECT_EQ(r.peak, c.want.peak);
    EXPECT_EQ(r.worst, c.want.worst);
    EXPECT_EQ(r.close, c.want.close);
  }
}

// Two rungs on the first bar after entry, the stop on the second, from prices.
TEST(ManageBarTest, TwoRungsThenTheStopFromPrices) {
  Position pos;
  pos.entry = 100.0;
  EXPECT_FALSE(manageBar(pos, barRois(pos, {0, 0, 103.2, 99.0, 102.0, 0}), false));
  EXPECT_EQ(pos.peak, 16.000000000000014);
  EXPECT_EQ(pos.nextTP, 2);
  EXPECT_TRUE(manageBar(pos, barRois(pos, {0, 0, 101.0, 97.9, 98.5, 0}), false));
  EXPECT_EQ(pos.peak, 16.000000000000014);
  EXPECT_EQ(pos.realized, 5.0500000000000025);
  EXPECT_EQ(round2(pos.realized), 5.05);
}

}  // namespace
}  // namespace brenvik
