#include "platform/http/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/sys/threads_testing.h"

namespace platform::http::internal {
namespace {

// Gives `text` in reads of at most `piece` bytes, then ends as `ending` says.
class ScriptedSource final : public BodySource {
 public:
  enum class Ending { End, Failure, Throw };
  ScriptedSource(std::string text, std::size_t piece, Ending ending, std::atomic<int>* reads)
      : text_(std::move(text)), piece_(piece), ending_(ending), reads_(reads) {}

  Result<std::size_t> Read(std::span<char> buffer) override {
    if (reads_ != nullptr) ++*reads_;
    if (offset_ < text_.size()) {
      const std::size_t n = std::min({piece_, buffer.size(), text_.size() - offset_});
      std::memcpy(buffer.data(), text_.data() + offset_, n);
      offset_ += n;
      return n;
    }
    switch (ending_) {
      case Ending::End: return 0;
      case Ending::Failure: return Fail("reading response body: connection reset");
      case Ending::Throw: throw std::runtime_error("out of memory");
    }
    return 0;
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t offset_ = 0;
  Ending ending_;
  std::atomic<int>* reads_;
};

std::string Text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

// Whatever the sizes on either side, every byte arrives once and in order, and then the end, the
// failure or the exception of the source; reads after the end read the end again.
TEST(ReadAhead, HandsOnTheBytesInOrderThenHowTheBodyEnded) {
  using Ending = ScriptedSource::Ending;
  const std::string text = Text(3 * ReadAhead::kReadBytes * ReadAhead::kReadsAhead + 17);
  for (const std::size_t source_piece : {std::size_t{1000}, ReadAhead::kReadBytes, text.size()}) {
    for (const std::size_t room : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
      if (room == 1 && source_piece != 1000) continue;  // byte by byte once is enough
      for (const Ending ending : {Ending::End, Ending::Failure, Ending::Throw}) {
        // With no thread to spare, the reads are made on this one, with the same result.
        for (const std::size_t threads : {std::size_t{1}, std::size_t{0}}) {
          if (threads == 0 && room == 1) continue;  // the source's own reads, byte by byte
          const sys::LimitedStarter start(threads);
          ReadAhead body(std::make_unique<ScriptedSource>(text, source_piece, ending, nullptr),
                         start);
          std::string got;
          std::string buffer(room, '\0');
          std::string ended;
          for (;;) {
            try {
              auto n = body.Read(std::span<char>(buffer.data(), buffer.size()));
              if (!n) {
                ended = n.error().text();
                break;
              }
              if (*n == 0) {
                ended = "end";
                break;
              }
              got.append(buffer, 0, *n);
            } catch (const std::runtime_error& e) {
              ended = std::string("thrown: ") + e.what();
              break;
            }
          }
          ASSERT_EQ(got.size(), text.size()) << source_piece << " " << room;
          EXPECT_TRUE(got == text) << source_piece << " " << room;
          const char* expected = ending == Ending::End ? "end"
                                 : ending == Ending::Failure
                                     ? "reading response body: connection reset"
                                     : "thrown: out of memory";
          EXPECT_EQ(ended, expected);
          if (ending == Ending::End) {
            auto again = body.Read(std::span<char>(buffer.data(), buffer.size()));
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, 0u);
          }
          EXPECT_EQ(start.asked(), 1u);
        }
      }
    }
  }
}

// A body never read is never pulled; one left half read stops reading ahead within its bound and
// is let go at once.
TEST(ReadAhead, PullsNothingUnreadAndStaysWithinItsBound) {
  std::atomic<int> reads = 0;
  const std::string text = Text(100 * ReadAhead::kReadBytes);
  {
    ReadAhead body(std::make_unique<ScriptedSource>(text, ReadAhead::kReadBytes,
                                                    ScriptedSource::Ending::End, &reads));
  }
  EXPECT_EQ(reads, 0);
  {
    ReadAhead body(std::make_unique<ScriptedSource>(text, ReadAhead::kReadBytes,
                                                    ScriptedSource::Ending::End, &reads));
    char byte = 0;
    ASSERT_TRUE(body.Read(std::span<char>(&byte, 1)));
    EXPECT_EQ(byte, text[0]);
    // The thread fills every piece it may hold (the one being taken among them) and waits.
    for (int i = 0; i < 400 && reads < static_cast<int>(ReadAhead::kReadsAhead); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reads, static_cast<int>(ReadAhead::kReadsAhead));
  }
}

}  // namespace
}  // namespace platform::http::internal
