// Reading an answer into its index (answer.h), whole or as it arrives.
//
// The reader indexes each piece as soon as it is read, so checking and indexing overlap the
// download and touch the bytes while they are still in the cache. With kept paths only (the table
// of names), the answer's bytes are not held at all: the kept values are copied out as they go
// past, and the rest of each piece is dropped once it is read.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "platform/errors/errors.h"
#include "platform/json/answer.h"
#include "platform/json/kept_values.h"
#include "platform/json/options.h"

namespace platform::json {

// Fills a buffer with the next bytes of an answer and says how many; 0 at the end.
using AnswerSource = std::function<Result<std::size_t>(std::span<char>)>;

// Reads and checks a whole answer exactly as ParseAnswer does (the same values accepted, the same
// error texts, invalid UTF-8 replaced by U+FFFD byte by byte) and indexes it instead of building a
// tree. With options.keep, only the kept parts are indexed; the rest is checked and passed over.
// Answers of 4 GiB and more are refused.
Result<Answer> IndexAnswer(std::string body, const ParseOptions& options = {});

// An answer held in memory, handed on at most `piece` bytes a read. It refers to `text`.
AnswerSource MemorySource(std::string_view text,
                          std::size_t piece = std::numeric_limits<std::size_t>::max());

// Reads an answer a piece at a time, indexing each piece as it comes.
class AnswerReader {
 public:
  // `expected`: the length the server announced (0 when unknown); the answer's buffer is sized
  // for it at once. More than `max_bytes` fails the read.
  AnswerReader(ParseOptions options, std::size_t max_bytes, std::size_t expected = 0);
  // With kept paths (options.keep, not empty), hands each kept value to `sink` as it is read and
  // builds no index: Finish's answer then holds no value, only the verdict.
  AnswerReader(ParseOptions options, KeptValues& sink, std::size_t max_bytes,
               std::size_t expected = 0);
  ~AnswerReader();
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  // Reads the next piece from `source` and indexes it. True while more may come, false at the
  // end. Fails when the source fails or the answer grows beyond max_bytes ("response body is
  // larger than N bytes"); a fault in the answer itself waits for Finish, so that the rest of
  // the answer is still read and a failing transfer is what is reported.
  Result<bool> ReadPiece(const AnswerSource& source);

  // The answer, once its last piece was read; or the fault in it, with the text ParseAnswer
  // gives.
  Result<Answer> Finish();

  // Every piece of `source`, then Finish: a failing source and a broken answer alike fail.
  Result<Answer> ReadWhole(const AnswerSource& source);

 private:
  friend Result<Answer> IndexAnswer(std::string body, const ParseOptions& options);
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::json
