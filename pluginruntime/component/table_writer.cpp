#include "pluginruntime/component/table_writer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/text/text.h"

namespace pluginruntime::component {
namespace {

using platform::text::DisplayWidth;

// A line longer than the limit costs this much on top of its squared overshoot.
constexpr std::int64_t kOverlongPenalty = 100000;

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Minimum raggedness: the last line is free, every other line costs its leftover width squared,
// and a line past the limit adds the overlong penalty.
std::vector<std::string> WrapWords(const std::vector<std::string_view>& words, std::size_t limit) {
  const std::size_t n = words.size();
  // prefix[k] = widths of words[0..k) plus one blank between each; line(i, j) spans words[i..j).
  std::vector<std::int64_t> prefix(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k)
    prefix[k + 1] = prefix[k] + static_cast<std::int64_t>(DisplayWidth(words[k]));
  auto lineWidth = [&](std::size_t i, std::size_t j) {
    return prefix[j] - prefix[i] + static_cast<std::int64_t>(j - i - 1);
  };
  const auto lim = static_cast<std::int64_t>(limit);

  std::vector<std::int64_t> cost(n, std::numeric_limits<std::int64_t>::max());
  std::vector<std::size_t> next_break(n, n);
  for (std::size_t i = n; i-- > 0;) {
    if (lineWidth(i, n) <= lim) {
      cost[i] = 0;
      next_break[i] = n;
      continue;
    }
    for (std::size_t j = i + 1; j < n; ++j) {
      std::int64_t width = lineWidth(i, j);
      std::int64_t leftover = lim - width;
      std::int64_t c = leftover * leftover;
      if (width > lim) {
        c += kOverlongPenalty;
        // Longer lines only overshoot more, so none of them can do better.
        if (c >= cost[i]) break;
      }
      c += cost[j];
      if (c < cost[i]) {
        cost[i] = c;
        next_break[i] = j;
      }
    }
  }

  std::vector<std::string> lines;
  for (std::size_t i = 0; i < n; i = next_break[i]) {
    std::string line;
    for (std::size_t k = i; k < next_break[i]; ++k) {
      if (k > i) line += ' ';
      line.append(words[k]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool IsDigitOrBlank(char32_t c) { return (c >= U'0' && c <= U'9') || c == U' '; }

void PadRight(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  std::size_t shown = DisplayWidth(text);
  if (shown < width) out.append(width - shown, ' ');
}

struct Cell {
  std::vector<std::string> lines;
  std::size_t width = 0;
};

Cell LayoutCell(std::string_view text, std::size_t wrap_width) {
  Cell cell{WrapCell(text, wrap_width), 0};
  for (const auto& line : cell.lines) cell.width = std::max(cell.width, DisplayWidth(line));
  return cell;
}

// Writes the lines of one table row; cells beyond `cells` are simply not printed.
void WriteRow(std::string& out, const std::vector<Cell>& cells,
              const std::vector<std::size_t>& widths) {
  std::size_t height = 0;
  for (const auto& cell : cells) height = std::max(height, cell.lines.size());
  for (std::size_t line = 0; line < height; ++line) {
    out += ' ';
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out += ' ';
      const auto& lines = cells[c].lines;
      PadRight(out, line < lines.size() ? std::string_view(lines[line]) : std::string_view(),
               widths[c]);
      out += ' ';
    }
    out += ' ';
    out += '\n';
  }
}

}  // namespace

std::string FormatHeader(std::string_view header) {
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < header.size();) {
    auto cp = platform::text::DecodeAt(header, i);
    chars.push_back(cp.valid ? cp.value : 0xFFFD);
    i += cp.length;
  }
  // Left to right over the already rewritten characters, so "1..2" keeps only its second dot.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'_') {
      chars[i] = U' ';
    } else if (chars[i] == U'.') {
      bool left_ok = i == 0 || IsDigitOrBlank(chars[i - 1]);
      bool right_ok = i + 1 == chars.size() || IsDigitOrBlank(chars[i + 1]);
      if (!left_ok || !right_ok) chars[i] = U' ';
    }
  }
  std::string rewritten;
  for (char32_t c : chars) platform::text::AppendUTF8(rewritten, c);
  std::string_view trimmed = platform::text::TrimSpace(rewritten);
  if (trimmed.empty() && !header.empty()) return " ";
  return platform::text::ToUpper(trimmed);
}

std::vector<std::string> WrapCell(std::string_view cell, std::size_t wrap_width) {
  // One line that fits needs no wrapping: the common case, kept cheap for long lists.
  if (cell.find('\n') == std::string_view::npos && DisplayWidth(cell) <= wrap_width)
    return {std::string(cell)};

  std::size_t limit = 0;
  std::string paragraph;
  bool first = true;
  for (std::string_view line : split(cell, '\n')) {
    limit = std::max(limit, DisplayWidth(line));
    if (!first) paragraph += ' ';
    paragraph.append(line);
    first = false;
  }
  limit = std::min(limit, wrap_width);
  // Words split at single blanks; a word is never broken, so the limit grows to the widest word.
  std::vector<std::string_view> words = split(paragraph, ' ');
  for (auto word : words) limit = std::max(limit, DisplayWidth(word));
  return WrapWords(words, limit);
}

std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows, std::size_t wrap_width) {
  if (header.empty()) return "";
  std::vector<std::size_t> widths(header.size(), 0);

  std::vector<Cell> header_cells;
  for (std::size_t c = 0; c < header.size(); ++c) {
    Cell cell = LayoutCell(header[c], wrap_width);
    widths[c] = std::max(widths[c], cell.width);
    for (auto& line : cell.lines) line = FormatHeader(line);
    header_cells.push_back(std::move(cell));
  }

  std::vector<std::vector<Cell>> body;
  body.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<Cell> cells;
    std::size_t count = std::min(row.size(), header.size());
    for (std::size_t c = 0; c < count; ++c) {
      cells.push_back(LayoutCell(row[c], wrap_width));
      widths[c] = std::max(widths[c], cells.back().width);
    }
    body.push_back(std::move(cells));
  }

  std::string out;
  WriteRow(out, header_cells, widths);
  for (const auto& cells : body) WriteRow(out, cells, widths);
  return out;
}

}  // namespace pluginruntime::component
