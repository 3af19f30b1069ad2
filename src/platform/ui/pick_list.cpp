/*
 * Shows a scrolling list in a frameless window and turns keys into a choice. Pick opens the window
 * if it is closed, then loops: Draw brings the highlighted item into view and writes the rows,
 * NextKey presents them and waits, and the key moves current_ or ends the loop. current_ and
 * first_ count from 0 and outlive a Pick call, while callers see item numbers from 1.
 */
#include "platform/ui/pick_list.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/ui/next_key.h"

namespace kvot {

// window_ is built from options_, not from the parameter, which has been moved from by then. This
// needs options_ to stay declared before window_ in the class.
PickList::PickList(Screen& screen, KeySource& keys, PickListOptions options)
    : screen_(screen),
      keys_(keys),
      options_(std::move(options)),
      window_(screen, WindowOptions{.left = options_.left,
                                    .top = options_.top,
                                    .right = options_.right,
                                    .bottom = options_.bottom,
                                    .framed = false,
                                    .window_attr = options_.colors.window,
                                    .frame_attr = options_.colors.frame,
                                    .title_attr = options_.colors.title}) {}

PickList::~PickList() { Close(); }

void PickList::Close() { window_.Close(); }

void PickList::SetCurrent(int item) {
  const int count = static_cast<int>(options_.items.size());
  current_ = (item >= 1 && item <= count) ? item - 1 : 0;
}

void PickList::Draw() {
  const int rows = options_.bottom - options_.top + 1;
  const int width = options_.right - options_.left + 1;
  const int count = static_cast<int>(options_.items.size());
  // Scrolls just far enough to show the highlight. With 10 rows and first_ at 0, moving to index
  // 10 makes first_ 1, so the item lands on the bottom row.
  if (current_ < first_) first_ = current_;
  if (current_ >= first_ + rows) first_ = current_ - rows + 1;
  for (int row = 0; row < rows; ++row) {
    const int index = first_ + row;
    std::string text;
    if (index < count) text = " " + options_.items[static_cast<std::size_t>(index)];
    // Pads the row to the full width, or cuts a longer item. Rows past the last item become blank,
    // which wipes what an earlier draw left there.
    text.resize(static_cast<std::size_t>(width), ' ');
    const std::uint8_t attribute =
        index == current_ ? options_.colors.selected : options_.colors.window;
    screen_.WriteText(options_.top + row, options_.left, text, attribute);
  }
}

PickList::Result PickList::Pick() {
  if (!window_.is_open()) window_.Open();
  const int count = static_cast<int>(options_.items.size());
  const int rows = options_.bottom - options_.top + 1;
  for (;;) {
    Draw();
    const Key key = NextKey(screen_, keys_);
    switch (key.name) {
      case KeyName::kUp:
        current_ = std::max(current_ - 1, 0);
        break;
      case KeyName::kDown:
        // The inner max keeps the index at 0 for an empty list, where count - 1 would be -1.
        current_ = std::min(current_ + 1, std::max(count - 1, 0));
        break;
      case KeyName::kHome:
        current_ = 0;
        break;
      case KeyName::kEnd:
        current_ = std::max(count - 1, 0);
        break;
      case KeyName::kPageUp:
        current_ = std::max(current_ - rows, 0);
        break;
      case KeyName::kPageDown:
        current_ = std::min(current_ + rows, std::max(count - 1, 0));
        break;
      case KeyName::kEnter:
        // With an empty list Enter does nothing, so Esc is the way out; it then reports item 1
        // although there is none.
        if (count > 0) {
          Draw();
          return Result{true, current_ + 1};
        }
        break;
      case KeyName::kEscape:
        Draw();
        return Result{false, current_ + 1};
      case KeyName::kCharacter:
        if (options_.search == PickSearch::kChooseByFirstCharacter && key.is_printable()) {
          const std::uint8_t wanted = UpperCase(key.character);
          for (int k = 0; k < count; ++k) {
            // Starts at the highlighted item itself and wraps: with 5 items and current_ at 3 the
            // order is 3, 4, 0, 1, 2.
            const int index = (current_ + k) % count;
            const std::string& item = options_.items[static_cast<std::size_t>(index)];
            if (!item.empty() && UpperCase(static_cast<std::uint8_t>(item.front())) == wanted) {
              current_ = index;
              // current_ has changed since the last draw, so the bar is moved to the chosen item
              // before returning.
              Draw();
              return Result{true, current_ + 1};
            }
          }
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace kvot
