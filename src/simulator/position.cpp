#include "simulator/position.h"

namespace brenvik {
namespace {

// (ratio - 1) * leverage * 100, in that order: multiplying by 500 at once rounds differently.
double roiOf(double ratio) { return (ratio - 1) * kLeverage * 100; }

}  // namespace

BarRois barRois(const Position& pos, const Candle& bar) {
  if (pos.side == Side::Long) {
    return {roiOf(bar.High / pos.entry), roiOf(bar.Low / pos.entry), roiOf(bar.Close / pos.entry)};
  }
  return {roiOf(pos.entry / bar.Low), roiOf(pos.entry / bar.High), roiOf(pos.entry / bar.Close)};
}

bool manageBar(Position& pos, const BarRois& r, bool lastBar, BarExits* exits) {
  if (r.peak > pos.peak) pos.peak = r.peak;
  if (exits != nullptr) exits->count = 0;

  while (pos.nextTP < kRungs && r.peak >= kTpLevels[pos.nextTP]) {
    // The rung's own share is the difference of the cumulative fractions, taken now and capped
    // by what is open: 1.0 - 0.67 exceeds 1 - 0.34 - 0.33 by one ulp, and the cap is what
    // leaves exactly nothing open after the last rung.
    double frac = kTpFracs[pos.nextTP];
    if (pos.nextTP > 0) frac = frac - kTpFracs[pos.nextTP - 1];
    if (frac > pos.remain) frac = pos.remain;
    // A rung books its own level, not the bar's peak.
    pos.realized = kTpLevels[pos.nextTP] * frac + pos.realized;
    pos.remain = pos.remain - frac;
    if (exits != nullptr) {
      exits->items[exits->count++] = {ExitReason::TakeProfit, pos.nextTP + 1, frac,
                                      kTpLevels[pos.nextTP]};
    }
    pos.nextTP = pos.nextTP + 1;
  }

  // The stop is tested after the ladder, so a bar that spans a rung and the stop books the rung
  // first and stops out only the rest.
  double exit;
  ExitReason reason;
  if (r.worst <= kStopROI) {
    exit = kStopROI;
    reason = ExitReason::Stop;
  } else if (pos.remain <= kEmptied || lastBar) {
    exit = r.close;
    // An emptied position only follows the last rung, whose cap leaves exactly 0 open, so a
    // close that books anything here is the last candle's.
    reason = ExitReason::LastCandle;
  } else {
    return false;
  }
  if (exits != nullptr && pos.remain > 0) {
    exits->items[exits->count++] = {reason, 0, pos.remain, exit};
  }
  pos.realized = exit * pos.remain + pos.realized;
  return true;
}

}  // namespace brenvik
