#include "platform/ui/menu.h"

#include <algorithm>
#include <cassert>

#include "platform/cp437.h"
#include "platform/ui/next_key.h"

namespace kvot {

// Returns the level itself so that calls can be chained. A new item starts enabled and without a
// submenu.
MenuLevel& MenuLevel::AddItem(MenuItem item) {
  entries_.push_back(Entry{std::move(item), true, nullptr});
  return *this;
}

// Hangs the new level on the item added last, so an item has to exist. The returned reference is
// the submenu, and further AddItem calls on it fill that one. The level lives behind a unique_ptr,
// so its address stays valid when the list grows.
MenuLevel& MenuLevel::AddSubmenu(MenuLevelOptions options) {
  assert(!entries_.empty());
  menu_.levels_.push_back(
      std::unique_ptr<MenuLevel>(new MenuLevel(menu_, std::move(options), this)));
  MenuLevel* submenu = menu_.levels_.back().get();
  entries_.back().submenu = submenu;
  return *submenu;
}

std::uint32_t MenuLevel::current_key() const {
  if (entries_.empty()) return 0;
  return entries_[static_cast<std::size_t>(current_)].item.key;
}

// Sizes the level from its items. A framed vertical level at left 10, top 3 with "Open" and
// "Close" in rows 1 and 2 has an interior 7 wide and 2 high, so it ends at column 18 and row 6.
MenuLevel::Geometry MenuLevel::ComputeGeometry() const {
  const MenuLevelOptions& o = options_;
  const int frame = o.framed ? 1 : 0;
  int interior_width = 0;
  int interior_height = 0;
  for (const Entry& entry : entries_) {
    const int length = static_cast<int>(entry.item.label.size());
    // In a horizontal level display_position is a column counted from 1: a 4-letter label at 10
    // ends at 13, so the width is 14 with its blank. In a vertical level it is a row.
    if (o.orientation == MenuOrientation::kHorizontal) {
      // A blank after the last label.
      interior_width = std::max(interior_width, entry.item.display_position + length);
      interior_height = 1;
    } else {
      // Framed items show a blank on each side of the label.
      interior_width = std::max(interior_width, length + 2 * frame);
      interior_height = std::max(interior_height, entry.item.display_position);
    }
  }
  // The width and height options are outer sizes and act as minimums: larger items still widen the
  // level, and the frame is taken off first.
  interior_width = std::max(interior_width, o.width - 2 * frame);
  if (o.orientation == MenuOrientation::kVertical) {
    interior_height = std::max(interior_height, o.height - 2 * frame);
  }
  interior_width = std::max(interior_width, 1);
  interior_height = std::max(interior_height, 1);

  // Left and top stay as asked; a level that would reach too far is cut at the right or bottom,
  // not moved.
  Geometry g;
  g.left = o.left;
  g.top = o.top;
  // The level and its shadow stay on the screen.
  g.right =
      std::min(o.left + interior_width + 2 * frame - 1, Screen::kColumns - (o.shadow ? 2 : 0));
  g.bottom = std::min(o.top + interior_height + 2 * frame - 1, Screen::kRows - (o.shadow ? 1 : 0));
  return g;
}

Menu::Menu(Screen& screen, KeySource& keys, MenuColors colors)
    : screen_(screen), keys_(keys), colors_(colors) {}

Menu::~Menu() { Erase(); }

// Has to come before any submenu, because the rest of the class takes the front of `levels_` as
// the main level.
MenuLevel& Menu::AddMainLevel(MenuLevelOptions options) {
  assert(levels_.empty());
  levels_.push_back(std::unique_ptr<MenuLevel>(new MenuLevel(*this, std::move(options), nullptr)));
  return *levels_.front();
}

void Menu::Open(MenuLevel& level) {
  level.geometry_ = level.ComputeGeometry();
  const MenuLevelOptions& o = level.options_;
  level.window_ =
      std::make_unique<Window>(screen_, WindowOptions{.left = level.geometry_.left,
                                                      .top = level.geometry_.top,
                                                      .right = level.geometry_.right,
                                                      .bottom = level.geometry_.bottom,
                                                      .framed = o.framed,
                                                      .frame = o.frame,
                                                      .window_attr = colors_.item,
                                                      .frame_attr = colors_.frame,
                                                      .title_attr = colors_.title,
                                                      .title = o.title,
                                                      .shadow = o.shadow,
                                                      .shadow_attr = colors_.shadow,
                                                      .explode = o.explode,
                                                      .explode_delay_ms = o.explode_delay_ms,
                                                      .sleeper = o.sleeper});
  level.window_->Open();
  FixHighlight(level);
  DrawItems(level);
}

// Closes open submenus first, so windows go away in the reverse of the order they were opened. A
// level without a window is left alone.
void Menu::Close(MenuLevel& level) {
  for (MenuLevel::Entry& entry : level.entries_) {
    if (entry.submenu != nullptr && entry.submenu->is_open()) Close(*entry.submenu);
  }
  if (level.window_ == nullptr) return;
  level.window_->Close();
  level.window_.reset();
}

void Menu::DrawItems(const MenuLevel& level) {
  for (int i = 0; i < static_cast<int>(level.entries_.size()); ++i) DrawItem(level, i);
}

void Menu::DrawItem(const MenuLevel& level, int index) {
  const MenuLevel::Entry& entry = level.entries_[static_cast<std::size_t>(index)];
  const MenuItem& item = entry.item;
  // A disabled item never shows the bar, even when it is the current one, as happens when all
  // items are disabled.
  const bool highlighted = index == level.current_ && entry.enabled;
  const std::uint8_t attribute =
      !entry.enabled ? colors_.disabled : (highlighted ? colors_.highlight : colors_.item);

  const int right = level.interior_right();
  int row;
  int column;
  std::string text;
  int hot_column;
  // Both branches work out where the hot letter falls. In a framed vertical level with its
  // interior at column 11 the label starts at 12, after the blank, so hot key position 2 is column
  // 13.
  if (level.options_.orientation == MenuOrientation::kHorizontal) {
    row = level.interior_top();
    column = level.interior_left() + item.display_position - 1;
    text = item.label;
    hot_column = column + item.hot_key_position - 1;
  } else {
    row = level.interior_top() + item.display_position - 1;
    column = level.interior_left();
    const bool framed = level.options_.framed;
    text = framed ? " " + item.label : item.label;
    // Filled up to the right edge so that the bar spans the whole level; in a horizontal level it
    // covers the label only.
    text.resize(static_cast<std::size_t>(std::max(right - column + 1, 0)), ' ');
    hot_column = column + item.hot_key_position - (framed ? 0 : 1);
  }
  // Has to precede the cut below, where a negative length would become a huge one and cut nothing.
  if (column > right) return;
  text = text.substr(0, static_cast<std::size_t>(right - column + 1));
  screen_.WriteText(row, column, text, attribute);

  const int hot = item.hot_key_position;
  // Painted over the text just written, so it has to come second. The highlighted item keeps one
  // colour throughout.
  if (entry.enabled && !highlighted && hot > 0 && hot <= static_cast<int>(item.label.size()) &&
      hot_column <= right) {
    screen_.Put(row, hot_column, static_cast<std::uint8_t>(item.label[hot - 1]), colors_.hot);
  }
}

void Menu::ShowHelp(const MenuLevel& level) {
  // A help row of 0 or less turns the help off. Longer help continues in column 1 of the next row.
  if (level.options_.help_row <= 0 || level.entries_.empty()) return;
  const std::string& help = level.entries_[static_cast<std::size_t>(level.current_)].item.help;
  for (std::size_t i = 0; i < help.size(); ++i) {
    const int row = level.options_.help_row + static_cast<int>(i) / Screen::kColumns;
    const int column = 1 + static_cast<int>(i) % Screen::kColumns;
    screen_.Put(row, column, static_cast<std::uint8_t>(help[i]), colors_.help);
  }
}

// Returns false with nothing changed for a disabled item, so callers can go on to the next
// candidate. `current_` is set before either item is redrawn because DrawItem picks the colours
// from it.
bool Menu::HighlightIfEnabled(MenuLevel& level, int index) {
  if (!level.entries_[static_cast<std::size_t>(index)].enabled) return false;
  const int old = level.current_;
  level.current_ = index;
  DrawItem(level, old);
  DrawItem(level, index);
  return true;
}

void Menu::Move(MenuLevel& level, int step) {
  const int count = static_cast<int>(level.entries_.size());
  for (int k = 1; k <= count; ++k) {
    // The second modulo handles steps below zero: from item 0 of 4, step -1 gives -1, then 3. The
    // last value of k comes back to the starting item, so the search ends even if nothing else is
    // enabled.
    if (HighlightIfEnabled(level, ((level.current_ + step * k) % count + count) % count)) return;
  }
}

// Scans inward from the wanted end, so disabled items there are passed over.
void Menu::MoveToEnd(MenuLevel& level, bool last) {
  const int count = static_cast<int>(level.entries_.size());
  for (int k = 0; k < count; ++k) {
    if (HighlightIfEnabled(level, last ? count - 1 - k : k)) return;
  }
}

// Keeps the current item if it is enabled, else takes the next enabled one, wrapping round. It
// only sets the index; drawing is left to the caller. With all items disabled the index stays, and
// selecting it is refused later.
void Menu::FixHighlight(MenuLevel& level) {
  const int count = static_cast<int>(level.entries_.size());
  if (count == 0) {
    level.current_ = 0;
    return;
  }
  if (level.current_ < 0 || level.current_ >= count) level.current_ = 0;
  for (int k = 0; k < count; ++k) {
    const int index = (level.current_ + k) % count;
    if (level.entries_[static_cast<std::size_t>(index)].enabled) {
      level.current_ = index;
      return;
    }
  }
}

// Compares without regard to case and skips disabled items. When two items share a letter the
// first one wins; -1 means no match.
int Menu::FindHotKey(const MenuLevel& level, std::uint8_t character) const {
  for (int i = 0; i < static_cast<int>(level.entries_.size()); ++i) {
    const MenuLevel::Entry& entry = level.entries_[static_cast<std::size_t>(i)];
    const int hot = entry.item.hot_key_position;
    if (!entry.enabled || hot <= 0 || hot > static_cast<int>(entry.item.label.size())) continue;
    if (UpperCase(static_cast<std::uint8_t>(entry.item.label[hot - 1])) == UpperCase(character)) {
      return i;
    }
  }
  return -1;
}

MenuLevel* Menu::OpenChild(const MenuLevel& level) {
  for (const MenuLevel::Entry& entry : level.entries_) {
    if (entry.submenu != nullptr && entry.submenu->is_open()) return entry.submenu;
  }
  return nullptr;
}

// Needs a main level to exist. With no submenu open the answer is the main level itself.
MenuLevel* Menu::Deepest() {
  MenuLevel* level = levels_.front().get();
  while (MenuLevel* child = OpenChild(*level)) level = child;
  return level;
}

// Applies to each item with this key in all levels, open or not. The screen is not touched here:
// an open level shows the change at the next Redraw or Choose.
void Menu::SetItemEnabled(std::uint32_t key, bool enabled) {
  for (auto& level : levels_) {
    bool changed = false;
    for (MenuLevel::Entry& entry : level->entries_) {
      if (entry.item.key == key && entry.enabled != enabled) {
        entry.enabled = enabled;
        changed = true;
      }
    }
    if (changed) FixHighlight(*level);
  }
}

// The first item with the key decides; an unknown key counts as disabled.
bool Menu::IsItemEnabled(std::uint32_t key) const {
  for (const auto& level : levels_) {
    for (const MenuLevel::Entry& entry : level->entries_) {
      if (entry.item.key == key) return entry.enabled;
    }
  }
  return false;
}

void Menu::Redraw() {
  if (levels_.empty()) return;
  MenuLevel* level = levels_.front().get();
  if (!level->is_open()) return;
  // Goes from the main level down, so a submenu that overlaps its parent is drawn after it.
  for (; level != nullptr; level = OpenChild(*level)) {
    level->window_->DrawFrame();
    level->window_->ClearInterior();
    DrawItems(*level);
  }
}

void Menu::Erase() {
  if (!levels_.empty()) Close(*levels_.front());
}

Menu::Choice Menu::Choose() {
  // The cursor is hidden while the bar moves and comes back as it was.
  const CursorShape shape_before = screen_.cursor_shape();
  screen_.SetCursorShape(CursorShape::kHidden);
  // Kept in a function of its own because it returns from several places, while the cursor shape
  // has to be restored after each of them.
  const Choice choice = ReadChoice();
  screen_.SetCursorShape(shape_before);
  return choice;
}

Menu::Choice Menu::ReadChoice() {
  assert(!levels_.empty());
  MenuLevel& main = *levels_.front();
  if (!main.is_open()) Open(main);
  MenuLevel* level = Deepest();
  for (MenuLevel* open = &main; open != nullptr; open = OpenChild(*open)) {
    FixHighlight(*open);
    DrawItems(*open);
  }
  for (;;) {
    ShowHelp(*level);
    const Key key = NextKey(screen_, keys_);
    if (const std::optional<Choice> choice = ApplyKey(&level, key)) return *choice;
  }
}

std::optional<Menu::Choice> Menu::ApplyKey(MenuLevel** level, const Key& key) {
  const bool horizontal = (*level)->options_.orientation == MenuOrientation::kHorizontal;
  MenuLevel* parent = (*level)->parent_;
  switch (key.name) {
    case KeyName::kLeft:
    case KeyName::kRight:
      return MoveAside(level, key.name == KeyName::kLeft ? -1 : 1);
    case KeyName::kUp:
    case KeyName::kDown:
      if (!horizontal) {
        Move(**level, key.name == KeyName::kUp ? -1 : 1);
      } else if (key.name == KeyName::kDown && !(*level)->entries_.empty() &&
                 (*level)->entries_[static_cast<std::size_t>((*level)->current_)].submenu) {
        Select(level);
      }
      return std::nullopt;
    case KeyName::kHome:
    case KeyName::kEnd:
      MoveToEnd(**level, key.name == KeyName::kEnd);
      return std::nullopt;
    case KeyName::kEnter:
      if (Select(level)) return Choice{(*level)->current_key(), MenuCommand::kChoose};
      return std::nullopt;
    case KeyName::kEscape:
      if (parent == nullptr) return Choice{(*level)->current_key(), MenuCommand::kLeave};
      Close(**level);
      *level = parent;
      return std::nullopt;
    case KeyName::kCharacter: {
      const int index = FindHotKey(**level, key.character);
      if (index < 0) return std::nullopt;
      const int old = (*level)->current_;
      (*level)->current_ = index;
      DrawItem(**level, old);
      DrawItem(**level, index);
      if (Select(level)) return Choice{(*level)->current_key(), MenuCommand::kChoose};
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Menu::Choice> Menu::MoveAside(MenuLevel** level, int step) {
  MenuLevel* parent = (*level)->parent_;
  if ((*level)->options_.orientation == MenuOrientation::kHorizontal) {
    Move(**level, step);
  } else if (parent == nullptr) {
    return Choice{(*level)->current_key(), step < 0 ? MenuCommand::kLeft : MenuCommand::kRight};
  } else if (parent->options_.orientation == MenuOrientation::kHorizontal) {
    // Along the bar, with the neighbour's pull-down opened in place of this one.
    Close(**level);
    *level = parent;
    Move(**level, step);
    MenuLevel::Entry& entry = (*level)->entries_[static_cast<std::size_t>((*level)->current_)];
    if (entry.submenu != nullptr && entry.enabled) {
      Open(*entry.submenu);
      *level = entry.submenu;
    }
  } else if (step < 0) {
    Close(**level);
    *level = parent;
  } else {
    MenuLevel::Entry& entry = (*level)->entries_[static_cast<std::size_t>((*level)->current_)];
    if (entry.submenu != nullptr) Select(level);
  }
  return std::nullopt;
}

bool Menu::Select(MenuLevel** level) {
  if ((*level)->entries_.empty()) return false;
  MenuLevel::Entry& entry = (*level)->entries_[static_cast<std::size_t>((*level)->current_)];
  if (!entry.enabled) return false;
  if (entry.submenu == nullptr) return true;
  Open(*entry.submenu);
  *level = entry.submenu;
  return false;
}

}  // namespace kvot
