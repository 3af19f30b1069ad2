// Pull-down and vertical menus: a tree of levels (a horizontal bar, framed pull-downs, framed
// and unframed vertical lists) whose items carry a 32-bit key, a display position, a hot key
// and a help text.
//
// `Menu::Choose` lets the user move the highlight bar and returns when an item without a
// submenu is chosen or the main level is left; the levels stay drawn between calls, with any
// open pull-down, and the next call goes on where the last one stopped.
//
// Keys: on a horizontal level Left/Right move (wrapping), Enter or Down open the item's
// submenu; on a vertical level Up/Down move (wrapping); Home/End go to the first/last item;
// Enter chooses; a character equal to an item's hot character (letters in either case) chooses
// the first enabled item that has it.  Esc in a submenu closes it; Esc on the main level returns
// with kLeave.  Left/Right in a pull-down under a bar close it, move the bar and open the
// neighbour's pull-down; on a vertical main level they return with kLeft/kRight.  Disabled items
// are drawn in the disabled colour, skipped by the bar and cannot be chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_source.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace kvot {

struct MenuColors {
  std::uint8_t frame = 0x1F;
  std::uint8_t title = 0x1B;
  std::uint8_t item = 0x1F;
  std::uint8_t highlight = 0x79;
  std::uint8_t hot = 0x1B;
  std::uint8_t help = 0x0E;
  std::uint8_t disabled = 0x13;
  std::uint8_t shadow = 0x00;
};

// How the last Choose call ended.
enum class MenuCommand : int {
  kNone = 0,
  kLeft = 6,    // Left on a vertical main level
  kRight = 7,   // Right on a vertical main level
  kLeave = 8,   // Esc on the main level
  kChoose = 9,  // an item was chosen (Enter or its hot key)
};

enum class MenuOrientation { kHorizontal, kVertical };

struct MenuItem {
  std::string label;         // shown as given (callers centre it in their label width)
  int display_position = 1;  // column (horizontal) or row (vertical) inside the level, from 1
  int hot_key_position = 0;  // 0: none; k: the label's k-th character
  std::uint32_t key = 0;
  // Written from column 1 of the help row while the item is highlighted; a text longer than
  // one row goes on at column 1 of the next row (160 characters fill two rows).
  std::string help;
};

struct MenuLevelOptions {
  MenuOrientation orientation = MenuOrientation::kVertical;
  int left = 1;  // top-left corner, frame included
  int top = 1;
  // Requested size, frame included.  A level is widened to fit its labels (framed vertical
  // items show a blank on each side of the label) and shrunk so that it and its shadow stay on
  // the screen; 0 asks for the size the items need.
  int width = 0;
  int height = 0;
  bool framed = true;
  FrameChars frame = kDoubleSingleFrame;
  std::string title{};  // centred in the top border
  int help_row = 24;    // 0: no help texts
  bool explode = false;
  unsigned explode_delay_ms = 10;
  Sleeper* sleeper = nullptr;  // waits the explosion's pauses, as WindowOptions::sleeper
  bool shadow = false;
};

class Menu;

class MenuLevel {
 public:
  // Adds an item at the end; returns this level.
  MenuLevel& AddItem(MenuItem item);
  // Gives the item added last a submenu, opened when that item is chosen; returns the submenu.
  MenuLevel& AddSubmenu(MenuLevelOptions options);

  const MenuLevelOptions& options() const { return options_; }
  bool is_open() const { return window_ != nullptr; }
  // The highlighted item's key (0 for a level without items).
  std::uint32_t current_key() const;

 private:
  friend class Menu;
  struct Entry {
    MenuItem item;
    bool enabled = true;
    MenuLevel* submenu = nullptr;
  };
  struct Geometry {
    int left, top, right, bottom;
  };

  MenuLevel(Menu& menu, MenuLevelOptions options, MenuLevel* parent)
      : menu_(menu), options_(std::move(options)), parent_(parent) {}
  Geometry ComputeGeometry() const;
  int interior_left() const { return geometry_.left + (options_.framed ? 1 : 0); }
  int interior_top() const { return geometry_.top + (options_.framed ? 1 : 0); }
  int interior_right() const { return geometry_.right - (options_.framed ? 1 : 0); }

  Menu& menu_;
  MenuLevelOptions options_;
  MenuLevel* parent_;
  std::vector<Entry> entries_;
  int current_ = 0;
  Geometry geometry_{};
  std::unique_ptr<Window> window_;
};

class Menu {
 public:
  struct Choice {
    std::uint32_t key = 0;  // always the highlighted item's key
    MenuCommand command = MenuCommand::kNone;
  };

  Menu(Screen& screen, KeySource& keys, MenuColors colors = {});
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // The main level; call once.
  MenuLevel& AddMainLevel(MenuLevelOptions options);

  // Draws the main level on the first call, then reads keys until a choice or the way out.
  // The cursor is hidden meanwhile.
  Choice Choose();

  // Enables or disables every item with `key`; a disabled highlighted item hands the highlight
  // to the next enabled one.  Takes effect on the screen with the next Choose or Redraw.
  void SetItemEnabled(std::uint32_t key, bool enabled);
  bool IsItemEnabled(std::uint32_t key) const;

  // Draws the open levels again (after the screen underneath them was put back from a copy).
  void Redraw();
  // Closes every open level, deepest first, putting back what was underneath; the highlighted
  // items are kept for the next Choose.
  void Erase();

  const MenuColors& colors() const { return colors_; }

 private:
  friend class MenuLevel;

  Choice ReadChoice();
  // The steps of ReadChoice.  What `key` does at the deepest open level `*level`, which it may
  // close or leave for another; the choice when the key ends the call.
  std::optional<Choice> ApplyKey(MenuLevel** level, const Key& key);
  // Left (`step` -1) or Right (1): along a bar, to the neighbouring pull-down, back out of a
  // submenu or into one; the choice of a main level that is not a bar.
  std::optional<Choice> MoveAside(MenuLevel** level, int step);
  // Enter (or a hot key) on the highlighted item: opens its submenu, which becomes `*level`, or
  // tells that the call ends (true).
  bool Select(MenuLevel** level);
  void Open(MenuLevel& level);
  void Close(MenuLevel& level);
  void DrawItems(const MenuLevel& level);
  void DrawItem(const MenuLevel& level, int index);
  void ShowHelp(const MenuLevel& level);
  // Makes entry `index` the highlighted one when it is enabled; false when it is disabled.
  bool HighlightIfEnabled(MenuLevel& level, int index);
  void Move(MenuLevel& level, int step);
  void MoveToEnd(MenuLevel& level, bool last);
  void FixHighlight(MenuLevel& level);
  int FindHotKey(const MenuLevel& level, std::uint8_t character) const;
  static MenuLevel* OpenChild(const MenuLevel& level);
  MenuLevel* Deepest();

  Screen& screen_;
  KeySource& keys_;
  MenuColors colors_;
  std::vector<std::unique_ptr<MenuLevel>> levels_;  // [0] is the main level
};

}  // namespace kvot
