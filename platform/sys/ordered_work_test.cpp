#include "platform/sys/ordered_work.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/threads_testing.h"

namespace platform::sys {
namespace {

// Part i is its number, made slower for the early ones so that later parts are ready first.
void MakeNumber(std::size_t part, std::string& text) {
  if (part < 3) std::this_thread::sleep_for(std::chrono::milliseconds(3 - part));
  text = std::to_string(part) + ",";
}

// However many helpers start, and however far ahead they may go, the parts come in order, each
// once, on the calling thread.
TEST(MakeInOrder, HandsOnEveryPartInOrderWithTheHelpersItGets) {
  struct Case {
    std::size_t threads;
    std::size_t ahead;
    std::size_t allowed;  // helpers the starter lets start
  };
  for (const Case c :
       {Case{4, 5, 4}, Case{3, 1, 3}, Case{4, 2, 1}, Case{4, 5, 0}, Case{0, 3, 4}, Case{2, 0, 2}}) {
    for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
      const LimitedStarter start(c.allowed);
      const std::thread::id caller = std::this_thread::get_id();
      std::string got;
      std::string expected;
      for (std::size_t part = 0; part < parts; ++part) expected += std::to_string(part) + ",";
      MakeInOrder(
          parts, c.threads, c.ahead, MakeNumber,
          [&](std::string_view text) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            got += text;
          },
          start);
      EXPECT_EQ(got, expected) << c.threads << " " << c.ahead << " " << c.allowed;
      // Starting stops at the first refusal; none at all for no parts or no helpers wanted.
      const std::size_t asked =
          parts == 0 || c.threads == 0 ? 0 : std::min(c.threads, c.allowed + 1);
      EXPECT_EQ(start.asked(), asked) << c.threads << " " << c.allowed << " " << parts;
    }
  }
}

// A part that throws is thrown here in its turn, after the parts before it, on every path; one that
// `take` throws stops the helpers, and both return once the helpers are gone.
TEST(MakeInOrder, ThrowsInThePartsTurnAndStopsTheHelpers) {
  for (const std::size_t allowed : {std::size_t{4}, std::size_t{0}}) {
    std::string got;
    EXPECT_THROW(MakeInOrder(
                     20, 4, 3,
                     [](std::size_t part, std::string& text) {
                       if (part == 7) throw std::runtime_error("part 7");
                       MakeNumber(part, text);
                     },
                     [&](std::string_view text) { got += text; }, LimitedStarter(allowed)),
                 std::runtime_error);
    EXPECT_EQ(got, "0,1,2,3,4,5,6,") << allowed;

    std::size_t taken = 0;
    EXPECT_THROW(MakeInOrder(
                     1000, 4, 3, MakeNumber,
                     [&](std::string_view) {
                       if (++taken == 5) throw std::length_error("full");
                     },
                     LimitedStarter(allowed)),
                 std::length_error);
    EXPECT_EQ(taken, 5u);
  }
}

}  // namespace
}  // namespace platform::sys
