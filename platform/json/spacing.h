// The blanks and line breaks of the JSON forms, shared by the writer of trees and of indexed
// answers.
#pragma once

#include <cstddef>
#include <string>

#include "platform/json/piece_sink.h"

namespace platform::json::internal {

// Holds the text being written. With a sink, the text is handed on a piece at a time, each piece
// ending at a line break once it reaches kPieceBytes.
class Spacing {
 public:
  explicit Spacing(bool indent, const PieceSink* piece = nullptr)
      : indent_(indent), piece_(piece) {}

  std::string& out() { return out_; }

  // Before a member or element: a comma after the first, then in indented form a new line.
  void Separator(bool& first, std::size_t depth) {
    if (!first) out_ += ',';
    first = false;
    if (indent_) NewLine(depth);
  }

  void KeyEnd() { out_ += indent_ ? ": " : ":"; }

  void Close(char bracket, std::size_t depth) {
    if (indent_) NewLine(depth - 1);
    out_ += bracket;
  }

  // The blanks that start a line at `level`, for text made in parts that each end a line.
  void Indentation(std::size_t level) { out_.append(level * 2, ' '); }

  // Hands on what is left to the sink.
  void Flush() {
    if (!out_.empty()) (*piece_)(out_);
    out_.clear();
  }

 private:
  void NewLine(std::size_t level) {
    out_ += '\n';
    if (piece_ != nullptr && out_.size() >= kPieceBytes) Flush();
    out_.append(level * 2, ' ');
  }

  const bool indent_;
  const PieceSink* piece_;
  std::string out_;
};

}  // namespace platform::json::internal
