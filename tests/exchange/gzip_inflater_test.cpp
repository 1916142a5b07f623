// The gzip inflater against zlib's deflate: the same text however the stream is cut into
// pieces, nothing after the end of the stream, and a damaged stream refused with its reason.
#include "exchange/gzip_inflater.h"

#include <gtest/gtest.h>

#include "fault_server.h"

namespace brenvik {
namespace {

struct Inflated {
  GzipInflater::Result result = GzipInflater::Result::Ok;
  std::string text;
  std::string error;
};

// Feeds `stream` in pieces of `pieceSize` bytes.
Inflated inflate(std::string_view stream, size_t pieceSize) {
  GzipInflater inflater;
  Inflated out;
  const auto emit = [](void* context, std::string_view inflated) {
    static_cast<std::string*>(context)->append(inflated);
    return true;
  };
  for (size_t at = 0; at < stream.size() && out.result == GzipInflater::Result::Ok;
       at += pieceSize) {
    out.result = inflater.feed(stream.substr(at, pieceSize), emit, &out.text);
  }
  if (out.result == GzipInflater::Result::Corrupt) out.error = inflater.error();
  return out;
}

std::string sampleText() {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "[\"" + std::to_string(i * 7919 % 10007) + "\",\"1.5\"],";
  return text;
}

TEST(GzipInflaterTest, SameTextHoweverTheStreamIsCut) {
  const std::string text = sampleText();  // inflates past the inflater's buffer many times
  const std::string stream = testing::gzip(text);
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, stream.size()}) {
    const Inflated got = inflate(stream, piece);
    EXPECT_EQ(got.result, GzipInflater::Result::Ok) << piece;
    EXPECT_EQ(got.text, text) << piece;
  }
  EXPECT_EQ(inflate(stream + "trailing bytes", 5).text, text);
  const Inflated empty = inflate(testing::gzip(""), 3);
  EXPECT_EQ(empty.result, GzipInflater::Result::Ok);
  EXPECT_EQ(empty.text, "");
}

// A stream of several members, as concatenated gzip files make, inflates to their texts in
// order, however it is cut; bytes after a member that begin no other are ignored.
TEST(GzipInflaterTest, EveryMemberOfAStream) {
  const std::string text = sampleText();
  const std::string one = testing::gzip(text.substr(0, 1000));
  const std::string two = testing::gzip(text.substr(1000));
  const std::string empty = testing::gzip("");
  struct Case {
    const char* name;
    std::string stream;
    std::string text;
  };
  const Case kCases[] = {
      {"two members", one + two, text},
      {"three members, an empty one between", one + empty + two, text},
      {"a member after an empty one", empty + one, text.substr(0, 1000)},
      {"two members, then bytes that begin no member", one + two + "\x1f\x1e trailing", text},
      {"a member, then a lone first byte of the magic number", one + "\x1f", text.substr(0, 1000)},
  };
  for (const Case& c : kCases) {
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}, c.stream.size()}) {
      const Inflated got = inflate(c.stream, piece);
      EXPECT_EQ(got.result, GzipInflater::Result::Ok) << c.name << ", pieces of " << piece;
      EXPECT_EQ(got.text, c.text) << c.name << ", pieces of " << piece;
    }
  }
  // A second member that is damaged is refused like a first one.
  std::string badSecond = two;
  badSecond[10] = 0x07;
  const Inflated refused = inflate(one + badSecond, 100);
  EXPECT_EQ(refused.result, GzipInflater::Result::Corrupt);
  EXPECT_EQ(refused.error, "invalid block type");
}

TEST(GzipInflaterTest, DamagedStreamsAreRefused) {
  const std::string stream = testing::gzip(sampleText());
  std::string badBlock = stream;
  badBlock[10] = 0x07;  // a final block of the reserved type 3
  std::string badHeader = stream;
  badHeader[0] = 'x';
  std::string badChecksum = stream;
  badChecksum[stream.size() - 5] ^= 1;  // the CRC of the trailer
  const std::pair<std::string, std::string> kCases[] = {
      {badBlock, "invalid block type"},
      {badHeader, "incorrect header check"},
      {badChecksum, "incorrect data check"},
  };
  for (const auto& [damaged, reason] : kCases) {
    const Inflated got = inflate(damaged, 100);
    EXPECT_EQ(got.result, GzipInflater::Result::Corrupt) << reason;
    EXPECT_EQ(got.error, reason);
  }
  // Cut short: what came out so far, and no complaint; the body's reader sees it end early.
  const Inflated cut = inflate(stream.substr(0, stream.size() / 2), 100);
  EXPECT_EQ(cut.result, GzipInflater::Result::Ok);
  EXPECT_TRUE(sampleText().starts_with(cut.text));
  EXPECT_LT(cut.text.size(), sampleText().size());
}

}  // namespace
}  // namespace brenvik
