// The borderless, left-aligned table of the output writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pluginruntime::component {

// Cells wider than this many display columns are word-wrapped.
inline constexpr std::size_t kTableWrapWidth = 80;

// The whole table as text. Every line is two blanks, each cell padded to its column's width with
// two blanks between cells, and two blanks after the last cell. Header texts are reformatted with
// FormatHeader; column widths come from the raw headers and the cell lines. A row shorter than the
// header prints only its own cells. No header means no table.
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows,
                        std::size_t wrap_width = kTableWrapWidth);

// A header as printed: "_" to blank, "." to blank unless both neighbours are digits or blanks,
// trimmed (a non-empty text that becomes empty is one blank), upper-cased.
std::string FormatHeader(std::string_view header);

// The lines of one cell: its lines joined by blanks and word-wrapped by minimum raggedness at the
// widest of its lines, at most `wrap_width` (but never narrower than its widest word).
std::vector<std::string> WrapCell(std::string_view cell, std::size_t wrap_width = kTableWrapWidth);

}  // namespace pluginruntime::component
