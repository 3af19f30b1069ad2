// The message base interface: one abstract object over the Hudson Message Base, JAM and Fido
// *.MSG formats, with the shared parts of its behaviour.
//
// Logical message model of every type: From name, To name and Subject (strings of CP437 bytes;
// the interface passes up to 255 characters and each type cuts them to its fields); post date
// "MM-DD-YY" and post time "HH:MM" as texts; cost (16 bits); reply-to and next-reply numbers;
// the message number (assigned by SaveMessage); origin and destination NetAddress; attribute
// flags; the mail kind (kLocalMail, kEchoMail, kNetMail) and "echo pending"; and the text, a
// sequence of bytes in which CR (13) ends a line, LF (10) and the soft line end 141 carry no
// meaning, and a control line starts with byte 1.  A position names the current message (its
// meaning is the type's); a text position is the read cursor inside the loaded text.
//
// Operations that can fail return a 16-bit error word: 0 for success, else a DOS or run-time
// I/O code or one of the type's own codes.  Operations without a result keep their error in
// the object where the type says so.  Either way the object keeps the Status of the step that
// failed (LastFailure): the file and the operating system's reason behind the word.
//
// To create a message: construct (CreateMessageBase), SetBasePath; for JAM, CreateBase when
// BaseExists is false; OpenBase (stop unless 0); SetMailKind, BeginMessage; header setters
// (on Hudson and Fido the address setters append control lines, so they come before the body);
// PutLine / PutText / PutChar / PutControlLine; SaveMessage; CloseBase; destroy.
//
// To read: OpenBase; SeekFrom (or FindToFirst); while SeekFound (FindToFound): LoadHeader, the
// getters, LoadText, NextTextLine until AtTextEnd; SeekNext (FindToNext); CloseBase.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "msgbase/msg_support.h"
#include "platform/env.h"
#include "platform/status.h"

namespace kvot::msg {

// SetMailKind values.
inline constexpr std::uint8_t kLocalMail = 0;
inline constexpr std::uint8_t kEchoMail = 1;
inline constexpr std::uint8_t kNetMail = 2;

// NextTextLine never gives more than this many characters.
inline constexpr std::uint16_t kMaxLineLength = 255;

// Whether byte 0 inside a message text is a character (Hudson) or skipped like LF (JAM, Fido).
enum class ZeroBytes { kKept, kSkipped };

// What is damaged in a stored message, as LoadHeader found it: files cut short or written over
// by other software, or what a save stopped by an older version left.
enum class MessageDamage {
  kNone,
  kHeader,  // no whole header: names, subject and date cannot be read
  kText,    // a whole header, but its text is cut short
};

class MessageBase {
 public:
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // The virtual operations, in the order in which the message base interface has always listed
  // them; the headers of the three types list theirs in the same order.

  // Destroy: releases all working storage.
  virtual ~MessageBase() = default;

  // Where the base lives; the text's form is the type's (Hudson: three-digit board number
  // followed by the directory; JAM: base file name without extension; Fido: directory).
  virtual void SetBasePath(std::string_view path) = 0;
  virtual std::uint16_t OpenBase() = 0;
  virtual std::uint16_t CloseBase() = 0;
  // Creates an empty base at the path; no type reads the two words.
  virtual std::uint16_t CreateBase(std::uint16_t reserved1, std::uint16_t reserved2) = 0;
  // The base's files exist.  JAM answers; for a type that does not, this gives true: it has
  // nothing of its own to look for, and its OpenBase reports what is missing.
  virtual bool BaseExists() const;
  // Takes the base's write lock and refreshes the shared counters; true on success.  Hudson
  // and JAM answer; a type without a base lock gives true, since it has nothing to take.
  virtual bool LockBase();
  // Writes the shared counters back and releases the lock; true on success.  A type without a
  // base lock gives true.
  virtual bool UnlockBase();

  virtual void SetDestAddress(const NetAddress& address) = 0;
  virtual void SetOrigAddress(const NetAddress& address) = 0;
  virtual void SetFromName(std::string_view name) = 0;
  virtual void SetToName(std::string_view name) = 0;
  virtual void SetSubject(std::string_view subject) = 0;
  virtual void SetCost(std::uint16_t cost) = 0;
  virtual void SetReplyTo(std::int32_t number) = 0;
  virtual void SetNextReply(std::int32_t number) = 0;
  virtual void SetPostDate(std::string_view date) = 0;
  virtual void SetPostTime(std::string_view time) = 0;
  virtual void SetLocalFlag(bool on) = 0;
  virtual void SetReceivedFlag(bool on) = 0;
  virtual void SetPrivateFlag(bool on) = 0;
  virtual void SetCrashFlag(bool on) = 0;
  virtual void SetKillSentFlag(bool on) = 0;
  virtual void SetSentFlag(bool on) = 0;
  virtual void SetFileAttachFlag(bool on) = 0;
  virtual void SetReceiptRequestFlag(bool on) = 0;
  virtual void SetAuditRequestFlag(bool on) = 0;
  virtual void SetIsReceiptFlag(bool on) = 0;
  virtual void SetFileRequestFlag(bool on) = 0;

  // PutChar of every character of `text`, in order.
  virtual void PutText(std::string_view text);
  // Appends one byte to the text of the message being built.
  virtual void PutChar(char c) = 0;
  // PutText of `line`, then PutChar of CR.  PutLine("") appends a single CR.
  virtual void PutLine(std::string_view line);
  // Appends a control line (the caller supplies the leading byte 1).  Unless a type provides
  // its own, this is PutLine.
  virtual void PutControlLine(std::string_view line);
  // Stores the message built since BeginMessage as a new message at the end of the base.
  virtual std::uint16_t SaveMessage() = 0;

  // The text cursor over the loaded text, on which NextTextLine is built.  NextTextChar gives
  // the next byte and moves on.  AtTextEnd may turn true as soon as the last byte has been
  // given (JAM), or only when a NextTextChar runs past the end and gives byte 0 (Hudson, Fido);
  // NextTextLine serves both, and never takes that byte 0 for text.
  virtual char NextTextChar() = 0;
  virtual bool AtTextEnd() const = 0;

  // The next display line of the loaded text, at most `max_length` characters (at most
  // kMaxLineLength):
  //  - a CR ends the line and is consumed; LastLineWrapped is then false, otherwise true;
  //  - LF and 141 are skipped, and byte 0 too when the type was built with ZeroBytes::kSkipped;
  //  - after a wrapped line, one blank at the start of the new line is dropped (two leave one);
  //  - when `max_length` characters are collected before a CR or the end of the text, the line
  //    is cut just after its last blank (which stays at its end) and the cursor is put right
  //    after that blank; without a blank the full line is kept and the cursor stays at the
  //    first byte not taken.  A line of exactly `max_length` characters followed by CR is thus
  //    cut, and the CR gives an empty line next.
  // Max length 7 over "aaaa bbbb cccc" gives "aaaa ", "bbbb ", "cccc"; max length 10 gives
  // "aaaa bbbb " and "cccc".  Built once on NextTextChar, AtTextEnd, GetTextPosition and
  // SetTextPosition; types need not provide their own.
  virtual std::string NextTextLine(std::uint16_t max_length);
  // The last NextTextLine did not end at a CR.
  virtual bool LastLineWrapped() const;

  virtual std::string GetFromName() const = 0;
  virtual std::string GetToName() const = 0;
  virtual std::string GetSubject() const = 0;
  virtual std::uint16_t GetCost() const = 0;
  virtual std::string GetPostDate() const = 0;
  virtual std::string GetPostTime() const = 0;
  virtual std::int32_t GetReplyTo() const = 0;
  virtual std::int32_t GetNextReply() const = 0;
  // Number of the current message (after SaveMessage: of the new one).
  virtual std::int32_t GetMsgNumber() const = 0;
  virtual NetAddress GetOrigAddress() const = 0;
  virtual NetAddress GetDestAddress() const = 0;
  virtual bool IsLocal() const = 0;
  virtual bool IsCrash() const = 0;
  virtual bool IsKillSent() const = 0;
  virtual bool IsSent() const = 0;
  virtual bool IsFileAttach() const = 0;
  virtual bool IsReceiptRequest() const = 0;
  virtual bool IsAuditRequest() const = 0;
  virtual bool IsReceipt() const = 0;
  virtual bool IsFileRequest() const = 0;
  virtual bool IsReceived() const = 0;
  virtual bool IsPrivate() const = 0;
  virtual bool IsDeleted() const = 0;
  virtual bool IsEchoed() const = 0;

  virtual std::int32_t GetPosition() const = 0;
  virtual void SetPosition(std::int32_t position) = 0;
  // Reads the header of the current message.
  virtual void LoadHeader() = 0;
  // Reads the text of the current message and puts the read cursor at its start.
  virtual void LoadText() = 0;
  // Starts a new message: clears the header fields and the text.
  virtual void BeginMessage() = 0;
  // Makes current the first message (of this base or board) whose number is at least `number`.
  virtual void SeekFrom(std::int32_t number) = 0;
  virtual void SeekNext() = 0;
  virtual void SeekPrevious() = 0;
  // The last seek found a message.
  virtual bool SeekFound() const = 0;
  // Starts a scan for messages addressed to either name and finds the first.
  virtual void FindToFirst(std::string_view name, std::string_view alias) = 0;
  virtual void FindToNext() = 0;
  virtual bool FindToFound() const = 0;
  virtual std::int32_t GetHighMsgNumber() const = 0;
  // kLocalMail, kEchoMail or kNetMail (Fido ignores it).
  virtual void SetMailKind(std::uint8_t kind) = 0;
  // Board of the current message (Hudson; the others give 0).
  virtual std::uint16_t GetAreaNumber() const = 0;
  // Writes the current header back in place.
  virtual void RewriteHeader() = 0;
  // Marks the current message deleted.
  virtual void DeleteMessage() = 0;
  // Whether a new echo or net mail message is to be listed for export (Hudson); unless a type
  // provides its own, it does nothing.
  virtual void SetEchoPending(bool pending);
  virtual std::int32_t CountMessages() const = 0;
  // The user's last-read message number for this base; `user` is the user's record number.
  virtual std::int32_t GetLastRead(std::int32_t user) = 0;
  virtual void SetLastRead(std::int32_t user, std::int32_t value) = 0;
  // The number to show users; unless a type provides its own, GetMsgNumber.
  virtual std::int32_t GetDisplayNumber() const;
  virtual std::int32_t GetTextPosition() const = 0;
  virtual void SetTextPosition(std::int32_t position) = 0;

  // Not an operation of the interface table: what the last LoadHeader found damaged in the
  // current message (kNone before any).  Readers show such a message as damaged instead of
  // taking its bytes for names and dates.
  MessageDamage LoadedDamage() const { return loaded_damage_; }

  // Not operations of the interface table: what a program that posts to a base of whichever
  // type asks of it, for the base set by SetBasePath.

  // The kind of base in words: "Hudson Message Base", "JAM area", "Fido *.MSG directory".
  virtual std::string_view KindName() const = 0;
  // What names the base beyond its path, for messages: ", board 7" for a Hudson board; "" for
  // the other types.
  virtual std::string PlaceNote() const;
  // The base is there to be read, and opening it would create nothing (a Hudson base's OpenBase
  // makes its missing files).  Unless a type tells more, BaseExists.
  virtual bool HasBase() const;
  // The files a save writes, or creates where they are missing; for a type whose saves make a
  // new file each, the directory they go to (with its separator).
  virtual std::vector<std::string> FilesASaveWrites() const = 0;
  // The type's own error codes in words; "" for every other code.
  virtual std::string ErrorText(std::uint16_t error) const;

  // 0, or the type's error that refuses the base as its files stand, found before any file of
  // it is opened or created: kLinkedBaseFile for a symbolic link at the name of one of its
  // files (a linked directory on the way is followed); for JAM also kAreaPathIsDirectory and a
  // damaged area (JamMessageBase).  OpenBase and CreateBase refuse such a base with this error,
  // and a dry run foresees it.  Unless a type tells more, 0.
  virtual std::uint16_t RefusedBase() const;
  // Removes what saves stopped by a kill or a power cut left beside the messages and no save
  // still holds (Fido: the temporary files of its saves), as a save does first.  Unless a type
  // leaves such files, nothing.
  virtual void TidyStoppedSaves();

  // Opens the base to post to it, making it first where the type makes its base apart from
  // OpenBase (a JAM area that is not there).  0, or the error: of the making when the base
  // could not be made, LastFailure then telling why.
  std::uint16_t OpenToPost();
  // Opens the base to read it, creating nothing: 2 (file not found) unless HasBase.
  std::uint16_t OpenToRead();

  // Not an operation of the interface table: the Status of the step that failed last, of which
  // the error word an operation returned or kept (LastError and the like) is the DOS error; it
  // names the file and the operating system's reason where a file step failed, and is the
  // type's own error alone where the type refused (a damaged base).  Ok while nothing failed;
  // an operation that succeeds leaves it as it was.
  const Status& LastFailure() const { return last_failure_; }

 protected:
  MessageBase(Env& env, ZeroBytes zero_bytes) : env_(env), zero_bytes_(zero_bytes) {}

  // The files, the clock and the sleeper the base works with.
  Env& env() const { return env_; }
  FileSystem& files() const { return env_.files; }

  // For the types' LoadText, LoadHeader and PutChar, which set the flag as their formats say.
  void SetLastLineWrapped(bool wrapped) { last_line_wrapped_ = wrapped; }
  // For the types' LoadHeader.
  void SetLoadedDamage(MessageDamage damage) { loaded_damage_ = damage; }

  // For the types' operations: keeps `failure` as LastFailure unless it is ok, and gives its
  // error word, which the operation returns or keeps (0 when ok).
  std::uint16_t Failed(const Status& failure);
  // The Status of a file step of the message support routines.
  std::uint16_t Failed(const IoResult& result) { return Failed(result.status()); }
  // The type's own error `error` (0: none), which names no file.
  std::uint16_t Failed(std::uint16_t error) {
    return error == 0 ? 0 : Failed(Status::Error(error));
  }

 private:
  // Takes the next byte into `*c`; false when the text is used up.
  bool FetchTextChar(char* c);

  Env& env_;
  const ZeroBytes zero_bytes_;
  bool last_line_wrapped_ = false;
  MessageDamage loaded_damage_ = MessageDamage::kNone;
  Status last_failure_;
};

// Which type OldQuestionFormat selects.
enum class MessageBaseType { kNone, kHudson, kJam, kFido, kUnknown };
MessageBaseType MessageBaseTypeOf(std::uint8_t old_question_format);

// A posting to an OldQuestionFormat other than 0 to 3 fails with this error.
inline constexpr std::uint16_t kUnknownFormatError = 10;

// SaveMessage refuses a message whose number would pass the range of the base's numbers
// (Hudson's 16 bits, JAM's 32 bits unsigned) with this error, and writes nothing.
inline constexpr std::uint16_t kNoMessageNumberLeft = 4444;

// OpenBase and CreateBase of Hudson and JAM refuse a base that has a symbolic link at the name
// of one of its files with this error, and touch nothing.
inline constexpr std::uint16_t kLinkedBaseFile = 6666;

// The reason of kLinkedBaseFile for the base whose files are `names` in `files`: the first of
// them that is
// a symbolic link, as named and as mapped, "C:\RA\MSG\MSGTXT.BBS (mapped to ...) is a symbolic
// link, which is not followed"; a text without a name when none is one any more.
std::string LinkedBaseFileText(FileSystem& files, const std::vector<std::string>& names);

// The text that the Hudson type's SetBasePath takes: the board number zero-filled to three
// digits (7 gives "007", 42 "042", 150 "150"), followed by `hudson_path`, cut to 80 characters.
// Board 0 gives "000", so the directory always starts at the fourth character; numbers below 0
// or above 999 are written as they are.  Only boards 1 to 200 exist in a Hudson base.
std::string HudsonBasePath(std::int16_t hudson_board, std::string_view hudson_path);

// The SetBasePath text for the type that `old_question_format` selects: HudsonBasePath for
// Hudson, `jam_path` for JAM, `fido_path` for Fido, "" when nothing is posted.
std::string MessageBasePath(std::uint8_t old_question_format, std::int16_t hudson_board,
                            std::string_view hudson_path, std::string_view jam_path,
                            std::string_view fido_path);

// A new, unopened object of the type that `old_question_format` selects (1 Hudson, 2 JAM,
// 3 Fido).  nullptr for any other value, and when the object's working storage cannot be
// allocated; nothing escapes as an exception.  Defined beside the three types.
std::unique_ptr<MessageBase> CreateMessageBase(Env& env, std::uint8_t old_question_format);

}  // namespace kvot::msg
