#include "platform/json/answer_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/json/fault_text.h"
#include "platform/json/indexer.h"
#include "platform/json/parse.h"
#include "platform/sys/memory.h"
#include "platform/sys/prefaulter.h"
#include "platform/text/text.h"

namespace platform::json {
namespace {

// Bytes read from the source at a time, at most.
constexpr std::size_t kPieceRoom = std::size_t{1} << 18;

std::string TooLarge(std::size_t max_bytes) {
  return fmt::format("response body is larger than {} bytes", max_bytes);
}

// Has a buffer backed a little ahead of the bytes received into it, never all of it at once: a
// server may announce far more than it sends.
class PageBacking {
 public:
  // Starts with the buffer's first bytes. Only a buffer sized for a large announced answer is
  // worth it.
  void Start(std::string& buffer) {
    sys::AdviseHugePages(buffer.data(), buffer.capacity());
    on_ = true;
    Ahead(buffer, 0);
  }
  // `received` bytes of `buffer` arrived.
  void Ahead(std::string& buffer, std::size_t received) {
    if (!on_) return;
    const std::size_t goal = std::min(buffer.capacity(), received + kAhead);
    while (backed_ < goal) {
      const std::size_t step = std::min(kStep, buffer.capacity() - backed_);
      prefaulter_.Add(buffer.data() + backed_, step);
      backed_ += step;
    }
  }
  // The buffer moved (more came than was announced): what was asked for there is of no use.
  void Forget() { on_ = false; }
  void Stop() { prefaulter_.Stop(); }
  sys::Prefaulter& prefaulter() { return prefaulter_; }

 private:
  // How far ahead of the bytes received the buffer is backed, in steps of how much.
  static constexpr std::size_t kAhead = std::size_t{32} << 20;
  static constexpr std::size_t kStep = std::size_t{8} << 20;
  bool on_ = false;
  std::size_t backed_ = 0;  // bytes of the buffer handed to the prefaulter
  sys::Prefaulter prefaulter_;
};

// With kept parts only, the bytes read and not yet dropped: the step now read and the bytes after
// it, and where in the whole answer the first of them stands.
class Window {
 public:
  std::string& bytes() { return bytes_; }
  const Place& place() const { return place_; }

  // The first `count` bytes are not needed again.
  void Drop(std::size_t count) {
    Count(std::string_view(bytes_).substr(0, count));
    bytes_.erase(0, count);
  }

 private:
  // Moves the place past dropped bytes, counting lines as the tree reader does.
  void Count(std::string_view dropped) {
    const char* at = dropped.data();
    const char* const end = at + dropped.size();
    const char* line_start = nullptr;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++place_.line;
      at = static_cast<const char*>(found) + 1;
      line_start = at;
    }
    place_.column = line_start == nullptr ? place_.column + dropped.size()
                                          : static_cast<std::size_t>(end - line_start);
  }

  std::string bytes_;
  Place place_;
};

// Checks the UTF-8 of bytes[checked, end of bytes), invalid sequences replaced by U+FFFD. Unless
// `last`, a character cut by the end of the bytes waits for the rest of it. Returns where the
// checked bytes now end.
std::size_t CheckUTF8(std::string& bytes, std::size_t checked, bool last) {
  std::size_t end = bytes.size();
  if (!last) end -= text::IncompleteUTF8Tail(std::string_view(bytes).substr(checked));
  if (const std::string_view fresh = std::string_view(bytes).substr(checked, end - checked);
      !text::IsValidUTF8(fresh)) {
    const std::string valid = text::ToValidUTF8(fresh);
    bytes.replace(checked, fresh.size(), valid);
    end = checked + valid.size();
  }
  return end;
}

}  // namespace

// Receives the answer into its buffer and indexes what arrived; the parts above do the rest.
class AnswerReader::State {
 public:
  State(ParseOptions options, std::size_t max_bytes, std::size_t expected, KeptValues* sink)
      : options_(std::move(options)),
        // The index's positions are 32 bits.
        max_bytes_(std::min<std::size_t>(max_bytes, std::numeric_limits<std::uint32_t>::max() - 1)),
        expected_(expected),
        compact_(!options_.keep.empty()),
        indexer_(answer_, options_, compact_ ? sink : nullptr) {
    if (!compact_ && expected > 0 && expected <= max_bytes_) {
      // One byte more, so that the read which finds the end has room to ask.
      buffer().reserve(expected + 1);
      if (expected >= sys::kHugePageWorthy) {
        // The buffer, then the index as it grows, are backed while the answer still arrives.
        backing_.Start(buffer());
        indexer_.BackBlocksWith(&backing_.prefaulter());
      }
    }
  }

  // The whole answer at once, its bytes taken as they are (or with kept paths, read as one piece).
  State(std::string body, ParseOptions options)
      : options_(std::move(options)),
        max_bytes_(std::numeric_limits<std::size_t>::max()),
        compact_(!options_.keep.empty()),
        indexer_(answer_, options_) {
    if (compact_) {
      window_.bytes() = std::move(body);
    } else {
      indexer_.Adopt(std::move(body));
    }
  }

  Result<bool> ReadPiece(const AnswerSource& source) {
    if (expected_ > max_bytes_) return Fail(TooLarge(max_bytes_));
    std::string& bytes = buffer();
    const std::size_t size = bytes.size();
    // The whole answer's buffer doubles when it is full (it was sized for the announced length);
    // the window of kept parts only keeps room for one piece.
    if (compact_ ? bytes.capacity() - size < kPieceRoom : bytes.capacity() == size) {
      bytes.reserve(std::max(size + kPieceRoom, compact_ ? 0 : 2 * bytes.capacity()));
      backing_.Forget();
    }
    const std::size_t room = bytes.capacity() - size;
    Result<std::size_t> got = std::size_t{0};
    bytes.resize_and_overwrite(size + room, [&](char* data, std::size_t) {
      got = source(std::span<char>(data + size, room));
      return size + (got ? *got : 0);
    });
    if (!got) return Fail(got.error());
    received_ += *got;
    backing_.Ahead(bytes, received_);
    if (received_ > max_bytes_) return Fail(TooLarge(max_bytes_));
    Index(*got == 0);
    return *got != 0;
  }

  Result<Answer> Finish() {
    if (!ended_) Index(true);
    backing_.Stop();
    indexer_.BackBlocksWith(nullptr);
    if (step_ == Indexer::Step::Done) return std::move(answer_);
    if (!compact_) {
      // The index reads strictly and stops at the first fault; the tree reader names the fault.
      auto parsed = ParseAnswer(buffer(), options_);
      if (!parsed) return Fail(parsed.error());
      return Fail("json: invalid answer");
    }
    return Fail(FaultText(indexer_, window_.bytes(), window_.place(), options_.max_depth));
  }

  Result<Answer> IndexWhole() {
    if (buffer().size() >= std::numeric_limits<std::uint32_t>::max())
      return Fail("json: answer of 4 GiB or more");
    Index(true);
    return Finish();
  }

 private:
  // The bytes read and not yet dropped: the answer's own buffer, or with kept parts only, the
  // window.
  std::string& buffer() { return compact_ ? window_.bytes() : indexer_.bytes(); }

  // Checks the bytes not yet checked, then reads on. After a fault the bytes are still taken, so
  // that the whole answer is read before the fault is told.
  void Index(bool last) {
    ended_ = last;
    if (step_ != Indexer::Step::More) return;
    std::string& bytes = buffer();
    checked_ = CheckUTF8(bytes, checked_, last);
    step_ = indexer_.Run(bytes.data(), checked_, last);
    if (!compact_) return;
    // What comes before the step now read is not needed again. After a fault, the rest of the
    // answer is kept: the tree reader's text of it may depend on the whole token there.
    const std::size_t mark = indexer_.mark();
    window_.Drop(mark);
    checked_ -= mark;
    indexer_.Drop(mark);
  }

  ParseOptions options_;
  std::size_t max_bytes_;
  std::size_t expected_ = 0;
  bool compact_;
  Answer answer_;
  Indexer indexer_;
  Window window_;
  std::size_t checked_ = 0;   // bytes of the buffer whose UTF-8 is checked
  std::size_t received_ = 0;  // bytes read from the source in all
  bool ended_ = false;
  Indexer::Step step_ = Indexer::Step::More;
  // Last, so that it stops before the buffers it backs go.
  PageBacking backing_;
};

AnswerReader::AnswerReader(ParseOptions options, std::size_t max_bytes, std::size_t expected)
    : state_(std::make_unique<State>(std::move(options), max_bytes, expected, nullptr)) {}

AnswerReader::AnswerReader(ParseOptions options, KeptValues& sink, std::size_t max_bytes,
                           std::size_t expected)
    : state_(std::make_unique<State>(std::move(options), max_bytes, expected, &sink)) {}

AnswerReader::~AnswerReader() = default;

Result<bool> AnswerReader::ReadPiece(const AnswerSource& source) {
  return state_->ReadPiece(source);
}

Result<Answer> AnswerReader::Finish() { return state_->Finish(); }

Result<Answer> AnswerReader::ReadWhole(const AnswerSource& source) {
  for (;;) {
    auto more = ReadPiece(source);
    if (!more) return Fail(more.error());
    if (!*more) return Finish();
  }
}

AnswerSource MemorySource(std::string_view text, std::size_t piece) {
  return
      [text, piece, offset = std::size_t{0}](std::span<char> room) mutable -> Result<std::size_t> {
        const std::size_t n = std::min({piece, room.size(), text.size() - offset});
        std::memcpy(room.data(), text.data() + offset, n);
        offset += n;
        return n;
      };
}

Result<Answer> IndexAnswer(std::string body, const ParseOptions& options) {
  AnswerReader::State state(std::move(body), options);
  return state.IndexWhole();
}

}  // namespace platform::json
