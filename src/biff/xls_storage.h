#pragma once

// XlsStorage: the one object through which a workbook file is opened, probed for its
// BIFF version, created, read, written and sought.
//
// Reading accepts a compound document holding a "Book" or "Workbook" stream (BIFF5 to
// BIFF8) or a plain file whose bytes are the BIFF stream (BIFF2 to BIFF4). Writing
// creates a compound document with that one stream; nothing of it replaces the target
// file before Commit, and closing without Commit leaves the target untouched.
//
// Exactly one source is active: the stream when one is held, otherwise the plain file,
// otherwise none, in which case Read, Write and Seek do nothing and answer 0. Open and
// Create answer failure (0, false) rather than raise; a failing write to the stream of
// a document being written, or a failing Commit, raises AutomationError with the
// storage error code, which ends the writing pass.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "biff/excel_version.h"
#include "biff/record_cipher.h"
#include "platform/cfb/compound_file.h"
#include "platform/cfb/compound_writer.h"
#include "platform/cfb/stream_reader.h"

namespace qvorn::biff {

// Why Open answered xlExcelUnknown, for messages.
enum class OpenFailure {
  None,
  NoSuchFile,        // nothing exists at the name, or the name cannot name a file
  NotReadable,       // the file exists but cannot be opened for reading
  DamagedDocument,   // a compound document whose structure is broken
  NoWorkbookStream,  // a compound document without a "Book" or "Workbook" stream
  UnknownVersion,    // the stream does not start with a BOF record of a known version
};

// A short English description of a failure: "no such file", "not a workbook", ...
const char* describeOpenFailure(OpenFailure failure);

class XlsStorage {
 public:
  XlsStorage() = default;
  XlsStorage(const XlsStorage&) = delete;
  XlsStorage& operator=(const XlsStorage&) = delete;
  ~XlsStorage() { Close(); }

  // Opens fileName (system ANSI text) for reading and answers the BIFF version of its
  // first record, xlExcelUnknown on any failure. The stream is left at position 0.
  XlExcelVersion Open(std::string_view fileName);
  OpenFailure lastOpenFailure() const { return openFailure_; }
  // Prepares a compound document with one stream, "Book" for format 4 and "Workbook"
  // above; a format below 4 creates nothing. False when the file cannot be created.
  bool Create(std::string_view fileName, int format);
  // Why the last Create failed (Ok after a successful one).
  cfb::Status lastCreateFailure() const { return createFailure_; }

  // origin: 0 from the start, 1 from the current position, 2 from the end. Answers the
  // new position; another origin, or a target before the start, moves nothing and
  // answers the current position.
  std::uint64_t Seek(std::int64_t offset, int origin);
  // The current position: what Seek(0, 1) answers, without moving.
  std::uint64_t Tell() const { return reader_ ? reader_->position() : tellWriter(); }

  // The bytes actually read: fewer at the end of the stream.
  std::size_t Read(void* buffer, std::size_t count) {
    return reader_ ? reader_->read(buffer, count) : readFromWriter(buffer, count);
  }
  // The next count bytes of a stream being read, without copying them, when the reader
  // holds them in its buffer (see cfb::StreamReader::borrow); otherwise null.
  const std::uint8_t* Borrow(std::size_t count) { return reader_ ? reader_->borrow(count) : nullptr; }
  // A read of the 4-byte record header; the caller compares the answer with 4.
  std::size_t ReadHeader(std::uint8_t* header) { return Read(header, 4); }

  std::size_t Write(const void* buffer, std::size_t count);
  // The record header: 16-bit id and 16-bit body length, little-endian.
  std::size_t WriteHeader(std::uint16_t id, std::uint16_t length);

  // Encryption. Reading: the stream is taken into memory whole, the records from
  // `position` (a record's start) to the end decrypted, and reading goes on there; false
  // when the stream cannot be held. Writing: the records from `position` to the end are
  // encrypted where they lie (once everything is written, before Commit).
  bool decryptFrom(std::uint64_t position, RecordCipher& cipher);
  void encryptFrom(std::uint64_t position, RecordCipher& cipher);

  // The length of the stream being read (0 without one).
  std::uint64_t size() const { return reader_ ? reader_->size() : 0; }
  // A second storage reading the same stream from this one's position, for another
  // thread; this storage must outlive it. Clones may read at the same time (a decrypted
  // stream's clones each wait for the part they read).
  std::unique_ptr<XlsStorage> readingClone() const;

  // Makes the written document the file's content. Does nothing when reading.
  void Commit();
  // Releases everything; a document that was not committed is abandoned.
  void Close();

  // Whether the active source is a compound document's stream (for the reader's use).
  bool isCompoundDocument() const { return storage_ != nullptr || writeStream_ != nullptr; }
  // Whether the document being read holds a Visual Basic project (workbook_stream.h).
  bool holdsVbaProject() const;

 private:
  std::size_t readFromWriter(void* buffer, std::size_t count);

  XlExcelVersion openWith(std::string_view fileName);

  OpenFailure openFailure_ = OpenFailure::None;
  cfb::Status createFailure_ = cfb::Status::Ok;
  std::unique_ptr<cfb::CompoundFile> storage_;
  std::uint64_t tellWriter() const;

  std::optional<cfb::StreamReader> reader_;  // the workbook stream, or the plain file
  std::unique_ptr<cfb::CompoundWriter> writer_;
  cfb::StreamWriter* writeStream_ = nullptr;
};

}  // namespace qvorn::biff
