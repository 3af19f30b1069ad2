// The lines of the run's own that name what a failure was about: the file, as the configuration
// names it and as it is on the host, and the reason.  The exit handler writes one after its
// fixed lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/code_location.h"
#include "platform/record_file.h"
#include "shared/locked_file.h"

namespace kvot {

// "cannot lock C:\KVOT\KVOT1.DAT (mapped to /srv/bbs/c/KVOT/KVOT1.DAT): another program kept it
// locked through 6 attempts in 9 seconds"
std::string LockTimeoutLine(const RecordFile& file, const LockRetry& retry);
// "cannot take the run lock in C:\KVOT\KVOT1.DAT (mapped to ...): another ztk, or a program that
// locks the whole file, held the data directory through 6 attempts in 9 seconds"
std::string RunLockTimeoutLine(const File& file, const LockRetry& retry);
// "cannot unlock C:\KVOT\KVOT1.DAT (mapped to ...): the lock was no longer held"
std::string UnlockFailedLine(const RecordFile& file);

// "C:\KVOT\KVOT1.DAT (mapped to ...) holds 5 bytes, not one whole record of 67 bytes"
std::string NoRecordLine(const RecordFile& file);

// "cannot read C:\RA\USERS.BBS (mapped to ...): another program cut it short during the pass"
std::string CutShortLine(const RecordFile& file);

// A file of more records than the table holds (1000 door users, 30 questions) ends the run with
// the range error, naming the file and its count.
void CheckRecordCount(const RecordFile& file, std::uint32_t count, int positions,
                      CodeLocation where = CodeLocation::Current());

}  // namespace kvot
