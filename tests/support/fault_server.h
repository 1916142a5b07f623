// A raw-socket HTTP/1.1 server on loopback that answers every request with a scripted reply,
// and can break the exchange at any point in ways that a well-behaved server library never
// would: a reset before the status line or inside the body, a stall, a body that drips in one
// byte at a time, a reply sent twice, a gzip stream cut short or corrupt, a body of many megabytes,
// a redirect loop. It logs what it served, so that a test can tell which replies reached the client
// in full.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/settings.h"
#include "loopback_listener.h"

namespace brenvik::testing {

struct FaultRequest {
  std::string target;  // path and query exactly as sent
  std::string path;
  std::map<std::string, std::string> params;  // decoded query parameters
  std::multimap<std::string, std::string> headers;
};

// A stretch of the body: `text`, `times` over. A body of many megabytes is described, not held.
struct BodyPiece {
  std::string text;
  size_t times = 1;
};

struct Reply {
  enum class Fault {
    None,               // the whole reply; the connection stays open for the next request
    ResetBeforeStatus,  // the request is read, then the connection is reset
    ResetMidBody,       // the head and half of the body, then a reset
    CloseMidBody,       // the head and half of the body, then an orderly close
    Stall,              // nothing at all, until the client gives up
    StallMidBody,       // the head and half of the body, then nothing, until the client gives up
    SlowDrip,           // the head at once, then the body one byte at a time, 20 ms apart
    // The whole reply, then, 200 ms after the client has received it, the same reply again, as a
    // broken server or proxy may send it; the connection stays open for the next request.
    SentTwice,
  };
  int status = 200;
  // Sent as they are; the server adds only Content-Length.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<BodyPiece> body;
  Fault fault = Fault::None;
  std::string tag;  // copied into the log, so that a test can tell its kinds of reply apart
};

struct Served {
  FaultRequest request;
  std::string tag;
  bool complete = false;  // every byte of the reply was handed to the client's connection
};

class FaultServer {
 public:
  // Called for every request, on the thread of the connection that carried it.
  using Script = std::function<Reply(const FaultRequest&)>;

  explicit FaultServer(Script script);
  ~FaultServer();

  std::string baseURL() const;
  // Settings that point the client here and record waits instead of sleeping.
  ExchangeSettings settings();

  // Every request so far, in order of arrival, once the replies under way are finished (a
  // stall or a drip finishes when its client has left).
  std::vector<Served> served() const;
  std::vector<std::chrono::milliseconds> waits() const;

 private:
  void serveConnection(int fd);
  bool answer(int fd, const Reply& reply);

  Script script_;
  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  size_t underWay_ = 0;
  std::vector<Served> served_;
  std::vector<std::chrono::milliseconds> waits_;
  std::unique_ptr<LoopbackListener> listener_;  // last: stopped before the rest goes
};

// Replies.
Reply jsonReply(std::string body, int status = 200);
Reply gzipReply(std::string body);  // Content-Encoding: gzip
// Each of `members` gzip-compressed by itself, one member after the other: one gzip stream.
Reply gzipMembersReply(const std::vector<std::string>& members);
Reply truncatedGzipReply(std::string body);  // only the first half of the gzip stream
Reply corruptGzipReply(std::string body);    // a gzip stream whose first block is invalid
// `envelope` (a JSON object) with an unknown member of `bytes` letters in front of its members.
Reply paddedReply(const std::string& envelope, size_t bytes);
// `envelope` with an unknown member whose name is `bytes` letters long in front of its members.
Reply paddedNameReply(const std::string& envelope, size_t bytes);
// paddedReply(envelope, bytes), gzip-encoded: a few kilobytes on the wire for many megabytes
// of body, which is never held whole here either.
Reply gzipBombReply(const std::string& envelope, size_t bytes);
Reply junkReply(size_t bytes, int status = 200);  // `bytes` of 'x', not JSON
Reply redirectReply(std::string location);        // 302 to `location`
Reply withFault(Reply reply, Reply::Fault fault);

// The request's target with the query parameter hop=`hop` in place of any earlier one: a
// redirect to it is one step further along a chain that the script can count.
std::string nextHop(const FaultRequest& request);
int hopOf(const FaultRequest& request);

std::string gzip(std::string_view text);

// Whether `text` is `pattern`, in which '#' stands for one or more digits and '*' for any run
// of characters: client error texts carry elapsed times and port numbers.
bool textMatches(std::string_view pattern, std::string_view text);

}  // namespace brenvik::testing
