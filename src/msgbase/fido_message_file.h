// Storing a new message file in a Fido *.MSG directory so that a kill or a power cut at any
// moment leaves either no new message or the whole of it, and never overwrites a message that
// another program stored meanwhile.
//
// The message is written whole into a temporary file of the directory ("kvotXXXX.tmp", which no
// listing takes for a message) and flushed; only then does it get its name "N.msg", by a link
// that fails when the name is taken, in which case N + 1 is tried.  The link is flushed to disk
// with the directory before the temporary name goes, so a power cut leaves the message under
// one of its names at least.  The temporary file is locked while it is in use; the next save
// removes the temporaries that stopped saves left, and only those nobody holds.
//
// A file system that cannot give a file a second name (FAT, some network mounts) gets the
// message by an exclusive create of "N.msg" instead, written in one piece and flushed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace kvot::msg {

// Stores `bytes` as the message file with the lowest number from `first` on that is free
// (kMaxFidoMessageNumber at most) in `directory` (ending with a separator, or "" for the current
// directory) of `files`.  `*number` is the number the message got, 0 when none.  Ok once the
// file and its name are flushed to disk; otherwise the Status of the step that failed, and no
// message file of the save is left (80 when every number up to the last was taken).
Status StoreNewMessageFile(FileSystem& files, std::string_view directory, std::int32_t first,
                           std::span<const std::uint8_t> bytes, std::int32_t* number);

// Removes those of the temporary files `names` (as listed in `directory`) that no save holds:
// what stopped saves left.
void RemoveStoppedSaves(FileSystem& files, std::string_view directory,
                        const std::vector<std::string>& names);

}  // namespace kvot::msg
