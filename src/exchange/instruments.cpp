/*
 * Downloads the exchange's swap list and returns it as instruments or an error text.
 * fetchInstruments() calls getJSON(), which repeats attempt() until one succeeds. Each attempt
 * streams the body from the HTTP client into a fresh decoder aimed at the caller's target.
 */
#include "exchange/instruments.h"

namespace brenvik {
namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kRetryStep{700};
// A rejected response is read no further than this, so a large error page is not downloaded.
constexpr size_t kErrorBodyLimit = 200;
constexpr std::string_view kInstrumentsPath = "/api/v5/public/instruments?instType=SWAP";

bool isSuccessStatus(long status) { return status >= 200 && status <= 299; }

// One attempt: the transport error, "http %d %s", the decoder's error, or success.
std::expected<void, std::string> attempt(Exchange& ex, const std::string& url,
                                         EnvelopeDecoder::Target dst) {
  EnvelopeDecoder decoder(dst);
  std::string errorBody;
  auto got = ex.client().get(
      url,
      [&](long status, std::string_view piece) {
        if (isSuccessStatus(status)) return decoder.feed(piece);
        // The subtraction cannot wrap, because reaching the limit returns false and ends the
        // transfer: with 150 bytes held, a piece of 80 adds 50 and stops it.
        errorBody.append(piece.substr(0, kErrorBodyLimit - errorBody.size()));
        return errorBody.size() < kErrorBodyLimit;
      },
      ex.settings().instrumentDeadline);
  if (!got) return std::unexpected(got.error());
  if (!isSuccessStatus(*got)) {
    return std::unexpected("http " + std::to_string(*got) + " " + errorBody);
  }
  // A feed() that returned false still leads here, since get() reports the status when the sink
  // stops it.
  return decoder.finish();
}

}  // namespace

std::string okxCodeError(std::string_view code, std::string_view msg) {
  std::string text = "okx code=";
  text.append(code).append(" msg=").append(msg);
  return text;
}

std::expected<void, std::string> getJSON(Exchange& ex, const std::string& url,
                                         EnvelopeDecoder::Target dst) {
  std::string last;
  for (int n = 1; n <= kAttempts; ++n) {
    auto result = attempt(ex, url, dst);
    if (result) return {};
    last = std::move(result.error());
    pause(ex.settings(), n * kRetryStep);
  }
  return std::unexpected(last);
}

std::expected<std::vector<Instrument>, std::string> fetchInstruments(Exchange& ex) {
  InstrumentResp resp;
  auto got = getJSON(ex, ex.settings().baseURL + std::string(kInstrumentsPath), &resp);
  if (!got) return std::unexpected(got.error());
  // Checked outside getJSON(), so a decoded envelope with another code is not retried.
  if (resp.Code != kSuccessCode) return std::unexpected(okxCodeError(resp.Code, resp.Msg));
  // Data is a member, so without the move it would be copied.
  return std::move(resp.Data);
}

}  // namespace brenvik
