// Golden-screen checks on the virtual 80x25 screen: rows of text built from pieces, and the
// attributes of runs of cells, with messages that name the failing cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace kvot::testing {

// `count` copies of a CP437 byte.
inline std::string Repeat(std::uint8_t character, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(character));
}

// An 80-column row of `fill` with each text written from its column (1-based).
inline std::string RowOf(const std::vector<std::pair<int, std::string>>& pieces,
                         std::uint8_t fill = ' ') {
  std::string row = Repeat(fill, Screen::kColumns);
  for (const auto& [column, text] : pieces) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(column - 1) + i;
      if (at < row.size()) row[at] = text[i];
    }
  }
  return row;
}

// Printable form of CP437 text for failure messages (bytes above 0x7E as \xNN).
inline std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// The characters of a row of a saved screen.
inline std::string RowTextOf(const Screen::Snapshot& snapshot, int row) {
  std::string text;
  for (int column = 1; column <= Screen::kColumns; ++column) {
    const std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1);
    text += static_cast<char>(snapshot.cells[index].character);
  }
  return text;
}

inline void ExpectRow(const Screen& screen, int row, std::string_view expected) {
  EXPECT_EQ(Printable(screen.RowText(row)), Printable(expected)) << "row " << row;
}

inline void ExpectText(const Screen& screen, int row, int column, std::string_view expected) {
  EXPECT_EQ(Printable(screen.Text(row, column, static_cast<int>(expected.size()))),
            Printable(expected))
      << "row " << row << ", from column " << column;
}

// Every cell of row `row` from column `first` to `last` has `attribute`; reports the first
// cell that has not.
inline void ExpectAttributes(const Screen& screen, int row, int first, int last,
                             std::uint8_t attribute) {
  for (int column = first; column <= last; ++column) {
    const std::uint8_t actual = screen.At(row, column).attribute;
    if (actual != attribute) {
      ADD_FAILURE() << "row " << row << ", column " << column << ": attribute 0x" << std::hex
                    << int{actual} << ", expected 0x" << int{attribute};
      return;
    }
  }
}

// The same for a rectangle.
inline void ExpectAttributes(const Screen& screen, int top, int left, int bottom, int right,
                             std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) ExpectAttributes(screen, row, left, right, attribute);
}

// Every cell of the rectangle holds `character`.
inline void ExpectCharacters(const Screen& screen, int top, int left, int bottom, int right,
                             std::uint8_t character) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (screen.At(row, column).character != character) {
        ADD_FAILURE() << "row " << row << ", column " << column << ": character 0x" << std::hex
                      << int{screen.At(row, column).character} << ", expected 0x" << int{character};
        return;
      }
    }
  }
}

}  // namespace kvot::testing
