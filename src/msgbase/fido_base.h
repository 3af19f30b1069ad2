// The Fido *.MSG message base: a directory of FidoNet stored messages, one file per message,
// named by its number.
//
// The whole message, header and text, is built in and read from one buffer of kBufferSize
// bytes (header at index 0, text from kTextStart); files are opened only inside single
// operations and no lock is taken.  Other mail programs use the same directory at the same
// time, so:
//  - a new message file is created exclusively: when another program took the chosen number
//    in the meantime, the next free number is used;
//  - message files ("N.msg", any case of the extension, leading zeros allowed) and the
//    "LastRead" file are found without regard to case, and an existing file is read,
//    rewritten and deleted under the name it has; new message files are named "N.msg", as
//    Linux mail software expects.
//
// Zones and points are not stored in the header: they travel as control lines in the text
// (INTL with zone:net/node of both ends, FMPT and TOPT with the points).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"

namespace kvot::msg {

// LoadHeader: the current message's file does not exist.
inline constexpr std::uint16_t kFidoMessageMissing = 200;

class FidoMessageBase : public MessageBase {
 public:
  // Size of the message buffer; a message holds at most kBufferSize - kTextStart text bytes.
  static constexpr std::int32_t kBufferSize = 33001;
  // Size of the header and buffer index of the first text byte.
  static constexpr std::int32_t kTextStart = 190;

  // A new object (empty directory, empty buffer, default zone 1), or nullptr when its working
  // storage cannot be allocated; nothing is thrown.
  static std::unique_ptr<FidoMessageBase> Create(Env& env);

  ~FidoMessageBase() override;

  // The first 110 characters of `path`, with a separator appended when it is not empty and does
  // not end with one.  Empty means the current directory.
  void SetBasePath(std::string_view path) override;
  // The type keeps no files open and has no base files of its own: these do nothing and give 0.
  std::uint16_t OpenBase() override;
  std::uint16_t CloseBase() override;
  std::uint16_t CreateBase(std::uint16_t reserved1, std::uint16_t reserved2) override;

  // Store the address, put its net and node in the header, and append the control lines:
  // TOPT (FMPT) with the point when it is not 0, and INTL with the zone:net/node of both ends
  // when the other end's zone is already set.  A control line starts on a new line.
  void SetDestAddress(const NetAddress& address) override;
  void SetOrigAddress(const NetAddress& address) override;
  // Header text fields of at most 35, 35 and 71 characters.
  void SetFromName(std::string_view name) override;
  void SetToName(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  // Header words; the numbers are stored as their low 16 bits.
  void SetCost(std::uint16_t cost) override;
  void SetReplyTo(std::int32_t number) override;
  void SetNextReply(std::int32_t number) override;
  // "MM-DD-YY": kept (its first 8 characters) and written into the header's date text as
  // "DD Mon YY  "; a shorter text is taken as filled with blanks to 8 characters, so the date
  // text keeps its 11 characters ("12-25" gives "25 Dec     ").  A month that is not 1 to 12
  // gives "???".
  void SetPostDate(std::string_view date) override;
  // "HH:MM": kept (its first 5 characters); the header's date text goes on from its 12th
  // character with the first 8 characters of the time with ":00" appended ("10:30:00"), then
  // zero bytes to the end of the field.
  void SetPostTime(std::string_view time) override;
  void SetLocalFlag(bool on) override;
  void SetReceivedFlag(bool on) override;
  void SetPrivateFlag(bool on) override;
  void SetCrashFlag(bool on) override;
  void SetKillSentFlag(bool on) override;
  void SetSentFlag(bool on) override;
  void SetFileAttachFlag(bool on) override;
  void SetReceiptRequestFlag(bool on) override;
  void SetAuditRequestFlag(bool on) override;
  void SetIsReceiptFlag(bool on) override;
  void SetFileRequestFlag(bool on) override;

  // Stores the byte at the text position and moves on; a byte that does not fit the buffer is
  // dropped.
  void PutChar(char c) override;
  // Writes the message as a new file "N.msg", N being the highest number present plus one (at
  // least 2), or the next free number when another program created that file in the meantime.
  // The file holds the 190 header bytes, the text and one zero byte; the date written is packed
  // from the post date and time, the date arrived is now.  The file is written whole and flushed
  // before it gets its name, and the name is flushed with the directory (fido_message_file.h),
  // so a stop at any moment leaves no message or the whole of it; what a stopped save left is
  // removed first.  0 once all of it is on disk, or the DOS error of the failing step (nothing
  // of the save is left then).
  std::uint16_t SaveMessage() override;

  // The byte at the text position, which then moves on; at the end of the text (the byte count,
  // or a zero byte) 0, and AtTextEnd turns true.
  char NextTextChar() override;
  bool AtTextEnd() const override;

  std::string GetFromName() const override;
  std::string GetToName() const override;
  std::string GetSubject() const override;
  std::uint16_t GetCost() const override;
  std::string GetPostDate() const override;
  std::string GetPostTime() const override;
  std::int32_t GetReplyTo() const override;
  std::int32_t GetNextReply() const override;
  std::int32_t GetMsgNumber() const override;
  NetAddress GetOrigAddress() const override;
  NetAddress GetDestAddress() const override;
  bool IsLocal() const override;
  bool IsCrash() const override;
  bool IsKillSent() const override;
  bool IsSent() const override;
  bool IsFileAttach() const override;
  bool IsReceiptRequest() const override;
  bool IsAuditRequest() const override;
  bool IsReceipt() const override;
  bool IsFileRequest() const override;
  bool IsReceived() const override;
  bool IsPrivate() const override;
  // The current message's file does not exist.
  bool IsDeleted() const override;
  // Always true.
  bool IsEchoed() const override;

  // The position is the current message number.
  std::int32_t GetPosition() const override;
  void SetPosition(std::int32_t position) override;
  // Reads the current message's file into the buffer (see LoadError), takes the post date and
  // time from the header's date text (unreadable: "09-06-89" and "19:76"), and the zones and
  // points from the INTL, FMPT and TOPT control lines; the addresses otherwise hold the default
  // zone, point 0, and the nets and nodes of the header.  Reading then stops just before the
  // first zero byte of the text.  LoadedDamage: kHeader for a file that could not be read or
  // holds less than the 190 header bytes (an empty file too), kText for one whose text has no
  // closing zero byte (a file cut short).
  void LoadHeader() override;
  // Puts the read cursor at the start of the loaded text.
  void LoadText() override;
  // Clears the buffer and the zones and points of both addresses; the text starts again.
  void BeginMessage() override;
  // SeekFrom: the lowest message number present that is at least `number`; SeekNext (Previous):
  // the lowest (highest) number above (below) the current one; 0 when there is none.
  void SeekFrom(std::int32_t number) override;
  void SeekNext() override;
  void SeekPrevious() override;
  bool SeekFound() const override;
  // Messages whose recipient equals `name` or `alias` without regard to case (both cut to 35
  // characters); an empty name matches nothing, and a message marked received or whose header
  // cannot be read never matches.  Each call lists the directory once.
  void FindToFirst(std::string_view name, std::string_view alias) override;
  void FindToNext() override;
  bool FindToFound() const override;
  // The highest message number present, but never less than 1.
  std::int32_t GetHighMsgNumber() const override;
  // Not an operation of the interface table: the numbers of the messages present, ascending,
  // from one listing of the directory, for a walk over all of them (SeekNext lists it again at
  // every step).
  std::vector<std::uint16_t> ListMessageNumbers() const;
  // Does nothing: the directory holds one kind of mail.
  void SetMailKind(std::uint8_t kind) override;
  std::uint16_t GetAreaNumber() const override;
  // Writes the 190 header bytes over the start of the current message's file, leaving its text
  // as it is; a missing file is created as "N.msg" with the loaded text.  See RewriteError.
  void RewriteHeader() override;
  // Removes the current message's file.  See DeleteError.
  void DeleteMessage() override;
  // The number of messages present.
  std::int32_t CountMessages() const override;
  // Word `user` of the "LastRead" file; 0 when the file is missing or too short, or the read
  // fails.
  std::int32_t GetLastRead(std::int32_t user) override;
  // Extends the "LastRead" file with zero words (creating it) to hold word `user`, then writes
  // the low 16 bits of `value` there unless reading that word failed.
  void SetLastRead(std::int32_t user, std::int32_t value) override;
  // The text position: a buffer index, kTextStart being the first text byte.
  std::int32_t GetTextPosition() const override;
  void SetTextPosition(std::int32_t position) override;

  // --- What a program that posts asks of the base (beyond the interface table) -------------

  std::string_view KindName() const override;
  // The directory, where each save makes a new file.
  std::vector<std::string> FilesASaveWrites() const override;
  // Removes the temporary files that saves stopped by a kill or a power cut left in the
  // directory ("kvotXXXX.tmp", the whole message or a second name of its N.msg), those that no
  // save holds; SaveMessage does so first.
  void TidyStoppedSaves() override;

  // The operations of this type only, in their order.

  // The zone that LoadHeader gives both addresses before control lines apply (initially 1).
  virtual void SetDefaultZone(std::uint16_t zone);
  // Steps over an LF at the text position, then over a ^A (1) there.
  virtual void SkipLineLead();
  // "INTL ..." (the keyword in any case): the destination zone becomes the number before the ":"
  // of the second word, the origin zone that of the third (0 when there is no ":" or it does not
  // convert).  Other lines change nothing.
  virtual void ParseIntlLine(std::string_view line);
  // "TOPT n" ("FMPT n"): the destination (origin) point becomes n when it converts.
  virtual void ParsePointLine(std::string_view line);
  // Removes a leading LF, then a leading ^A, and applies ParseIntlLine and ParsePointLine.
  virtual void ParseControlLine(std::string_view line);
  // Turns the header's date text into the post date ("MM-DD-YY") and time ("HH:MM").  Read
  // are "DD Mon YY  HH:MM:SS" (one or two blanks before the time), "Www DD Mon YY HH:MM" and
  // "DD-MM-YYYY HH:MM"; blanks in the results become "0", and a month name that is none gives
  // month 00.  Any other text, or one whose pieces are not digits where the date and time need
  // them, leaves both texts as they were and gives false.
  virtual bool ParseHeaderDate();
  // Buffer contents; offsets outside the buffer read as 0 (a word needs both its bytes inside).
  virtual std::uint16_t GetHeaderWord(std::uint16_t offset) const;
  virtual std::uint8_t GetHeaderByte(std::uint16_t offset) const;
  // The bytes from `offset` up to the first zero byte, at most `max_length` of them, and never
  // beyond the buffer.
  virtual std::string GetHeaderString(std::uint16_t offset, std::uint16_t max_length) const;

  // The result of the last LoadHeader: 0, kFidoMessageMissing, or the DOS error of opening or
  // reading the file (the buffer is then all zeros).
  std::uint16_t LoadError() const;
  // The result of the last DeleteMessage: 0, or the DOS error (2 when the file is missing).
  std::uint16_t DeleteError() const;
  // The result of the last RewriteHeader: 0, or the DOS error.
  std::uint16_t RewriteError() const;

 private:
  struct WorkArea;

  FidoMessageBase(Env& env, std::unique_ptr<WorkArea> work);

  void SetAttribute(std::uint16_t bit, bool on);
  bool HasAttribute(std::uint16_t bit) const;
  void SetHeaderText(std::int32_t offset, std::int32_t field_size, std::string_view text);
  void SetHeaderWord(std::int32_t offset, std::uint16_t value);
  // Starts a control line on a line of its own and appends it with its CR.
  void PutControl(std::string_view line);
  // ^A "INTL " and both addresses without their points.
  void PutIntlLine();
  // Reads the current message's file into the buffer; the result goes to the error code.
  void ReadMessageFile();
  // Applies the control lines of the loaded text and sets the text end.
  void ScanControlLines();
  // The path of the current message's file, as it is named in the directory; false when the
  // current message has none.
  bool FindCurrentFile(std::string* path) const;

  std::unique_ptr<WorkArea> work_;
};

}  // namespace kvot::msg
