#include "platform/json/answer_writer.h"

#include <deque>
#include <string>
#include <vector>

#include "platform/json/answer.h"
#include "platform/json/spacing.h"
#include "platform/json/number.h"
#include "platform/json/quote.h"
#include "platform/json/runs.h"
#include "platform/sys/ordered_work.h"
#include "platform/sys/threads.h"

namespace platform::json {
namespace {

class AnswerWriter {
 public:
  // Without `piece`, the text stays in out(); `helped`: whether helper threads may write large
  // arrays.
  AnswerWriter(const WriteOptions& options, const PieceSink* piece, bool helped)
      : options_(options), piece_(piece), helped_(helped), spacing_(options.indent, piece) {
    if (piece != nullptr) out_.reserve(kPieceBytes + kPieceBytes / 8);
  }

  std::string& out() { return out_; }

  void Value(const Answer::Value& value, std::size_t depth) {
    switch (value.kind()) {
      case Answer::Kind::Null:
      case Answer::Kind::Bool: out_ += value.literal(); return;
      case Answer::Kind::Number: AppendLiteralNumber(out_, value.literal()); return;
      case Answer::Kind::String:
        // Most strings are written as they stand in the answer: one pass over their bytes.
        if (value.plain()) {
          out_ += value.literal();
        } else {
          AppendQuoted(out_, value.text(scratch_));
        }
        return;
      case Answer::Kind::Array: Array(value, depth + 1); return;
      case Answer::Kind::Object: Object(value, depth + 1); return;
    }
  }

  void Finish() { spacing_.Flush(); }

 private:
  void Array(const Answer::Value& array, std::size_t depth) {
    if (array.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    // The cores are counted only once an array is large enough to share.
    if (helped_ && array.extent() >= options_.helpers_from && sys::HelperThreads() > 0) {
      if (const std::vector<Answer::Value> starts = RunStarts(array); !starts.empty()) {
        ElementsInRuns(array, starts, depth);
        return;
      }
    }
    bool first = true;
    for (const Answer::Value item : array.children()) {
      spacing_.Separator(first, depth);
      Value(item, depth);
    }
    spacing_.Close(']', depth);
  }

  // A large array's elements, written a run at a time by helper threads and handed on in order:
  // the same text, made on more cores. Every piece ends a line, as the others do.
  void ElementsInRuns(const Answer::Value& array, const std::vector<Answer::Value>& starts,
                      std::size_t depth) {
    out_ += '\n';
    spacing_.Flush();
    const std::size_t helpers = sys::HelperThreads();
    sys::MakeInOrder(
        starts.size(), helpers, RunsAhead(helpers),
        [&](std::size_t run, std::string& text) {
          AnswerWriter writer(options_, nullptr, false);
          writer.out().swap(text);
          const bool last_run = run + 1 == starts.size();
          const Answer::Value::Range elements = RunElements(array, starts, run);
          for (Answer::Value::Iterator it = elements.begin(); it != elements.end();) {
            writer.spacing_.Indentation(depth);
            writer.Value(*it, depth);
            ++it;
            if (it != elements.end() || !last_run) writer.out() += ',';
            writer.out() += '\n';
          }
          writer.out().swap(text);
        },
        *piece_);
    // What Close writes after the line break.
    spacing_.Indentation(depth - 1);
    out_ += ']';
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
      spacing_.Separator(first, depth);
      if (member.plain_key) {
        out_ += '"';
        out_ += member.key;
        out_ += '"';
      } else {
        AppendQuoted(out_, member.key);
      }
      spacing_.KeyEnd();
      Value(member.value, depth);
    }
    spacing_.Close('}', depth);
  }

  const WriteOptions& options_;
  const PieceSink* piece_;
  const bool helped_;
  internal::Spacing spacing_;
  std::string& out_ = spacing_.out();
  std::string scratch_;
  // Deques: a deeper level is added while the lists of the levels above are in use.
  std::deque<std::vector<Answer::Member>> members_;
  std::deque<std::vector<std::string>> keys_;
};

}  // namespace

void Write(const Answer& answer, const WriteOptions& options, const PieceSink& piece) {
  // Helper threads write pieces that end lines; without indent the text is one piece.
  AnswerWriter writer(options, &piece, options.indent && options.helpers_from > 0);
  writer.Value(answer.Root(), 0);
  writer.Finish();
}

}  // namespace platform::json
