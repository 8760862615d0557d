// The JSON forms of an indexed answer, written in pieces.
#pragma once

#include "platform/json/options.h"
#include "platform/json/piece_sink.h"

namespace platform::json {

class Answer;

// Writes an indexed answer as Write writes the tree ParseAnswer makes of it (the same bytes),
// handing the text on in pieces as it is made: with indent, each piece but the last ends with a
// line break; without, the text comes whole. An indexed answer always has a JSON form.
void Write(const Answer& answer, const WriteOptions& options, const PieceSink& piece);

}  // namespace platform::json
