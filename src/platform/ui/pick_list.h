// A pick list: items shown one per row in a window without frame, a highlight bar moved with
// Up, Down, Home, End, PgUp and PgDn (the list scrolls when it is longer than the window),
// Enter to choose and Esc to leave.  The highlighted item is kept from one Pick call to the
// next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace kvot {

// Attributes in this order: window, frame, title, selected item, alternate item, alternate
// selected item, unpickable item.  Items are drawn in `window`, the highlighted one in
// `selected`.
struct PickColors {
  std::uint8_t window = 0x1F;
  std::uint8_t frame = 0x1F;
  std::uint8_t title = 0x1B;
  std::uint8_t selected = 0x79;
  std::uint8_t alternate = 0x1F;
  std::uint8_t alternate_selected = 0x79;
  std::uint8_t unpickable = 0x0D;
};

enum class PickSearch {
  kNone,
  // Typing a character at once chooses the first item, from the highlighted one onwards and
  // wrapping to the first, whose text begins with it (letters compared in upper case); a
  // character no item begins with does nothing.
  kChooseByFirstCharacter,
};

struct PickListOptions {
  int left = 1;  // the pick window, no frame
  int top = 1;
  int right = 1;
  int bottom = 1;
  std::vector<std::string> items;  // each shown after one blank, padded to the window's width
  PickColors colors{};
  PickSearch search = PickSearch::kNone;
};

class PickList {
 public:
  struct Result {
    bool chosen = false;  // false: left with Esc
    int item = 0;         // the highlighted item, from 1
  };

  PickList(Screen& screen, KeySource& keys, PickListOptions options);
  ~PickList();

  // Highlights an item (from 1; out-of-range numbers highlight the first).
  void SetCurrent(int item);
  int current() const { return current_ + 1; }

  // Opens the window on the first call, then reads keys until Enter, Esc or a search match.
  Result Pick();
  // Puts back what was under the pick window.
  void Close();

 private:
  void Draw();

  Screen& screen_;
  KeySource& keys_;
  PickListOptions options_;
  Window window_;
  int current_ = 0;
  int first_ = 0;  // the item on the window's first row
};

}  // namespace kvot
