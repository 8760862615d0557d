#include "platform/json/answer_writer.h"

#include <deque>
#include <string>
#include <vector>

#include "platform/json/answer.h"
#include "platform/json/layout.h"
#include "platform/json/number.h"
#include "platform/json/quote.h"

namespace platform::json {
namespace {

class AnswerWriter {
 public:
  AnswerWriter(const WriteOptions& options, const PieceSink& piece)
      : layout_(options.indent, &piece) {
    out_.reserve(kPieceBytes + kPieceBytes / 8);
  }

  void Value(const Answer::Value& value, std::size_t depth) {
    switch (value.kind()) {
      case Answer::Kind::kNull:
      case Answer::Kind::kBool: out_ += value.literal(); return;
      case Answer::Kind::kNumber: AppendLiteralNumber(out_, value.literal()); return;
      case Answer::Kind::kString:
        // Most strings are written as they stand in the answer: one pass over their bytes.
        if (value.plain()) {
          out_ += value.literal();
        } else {
          AppendQuoted(out_, value.text(scratch_));
        }
        return;
      case Answer::Kind::kArray: Array(value, depth + 1); return;
      case Answer::Kind::kObject: Object(value, depth + 1); return;
    }
  }

  void Finish() { layout_.Flush(); }

 private:
  void Array(const Answer::Value& array, std::size_t depth) {
    if (array.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const Answer::Value item : array.children()) {
      layout_.Separator(first, depth);
      Value(item, depth);
    }
    layout_.Close(']', depth);
  }

  void Object(const Answer::Value& object, std::size_t depth) {
    // One list of members for each level, kept between objects: no allocation per object.
    if (members_.size() < depth) {
      members_.resize(depth);
      keys_.resize(depth);
    }
    std::vector<Answer::Member>& members = members_[depth - 1];
    object.SortedMembers(members, keys_[depth - 1]);
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    for (const Answer::Member& member : members) {
      layout_.Separator(first, depth);
      if (member.plain_key) {
        out_ += '"';
        out_ += member.key;
        out_ += '"';
      } else {
        AppendQuoted(out_, member.key);
      }
      layout_.KeyEnd();
      Value(member.value, depth);
    }
    layout_.Close('}', depth);
  }

  internal::Layout layout_;
  std::string& out_ = layout_.out();
  std::string scratch_;
  // Deques: a deeper level is added while the lists of the levels above are in use.
  std::deque<std::vector<Answer::Member>> members_;
  std::deque<std::vector<std::string>> keys_;
};

}  // namespace

void Write(const Answer& answer, const WriteOptions& options, const PieceSink& piece) {
  AnswerWriter writer(options, piece);
  writer.Value(answer.Root(), 0);
  writer.Finish();
}

}  // namespace platform::json
