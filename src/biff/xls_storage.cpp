#include "biff/xls_storage.h"

#include <new>
#include <array>
#include <filesystem>
#include <exception>
#include <new>

#include "biff/decrypted_stream.h"
#include "biff/encrypted_records.h"
#include "platform/cfb/ansi_path.h"
#include "platform/cfb/storage_error.h"
#include "biff/workbook_stream.h"
#include "platform/cfb/little_endian.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

// Bytes missing from a stream shorter than the probe read as zero.
XlExcelVersion probe(cfb::StreamReader& reader) {
  std::array<std::uint8_t, kVersionProbeSize> bytes{};
  reader.read(bytes.data(), bytes.size());
  return probeVersion(bytes);
}

}  // namespace

const char* describeOpenFailure(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::None: return "no error";
    case OpenFailure::NoSuchFile: return "no such file";
    case OpenFailure::NotReadable: return "the file cannot be opened for reading";
    case OpenFailure::DamagedDocument: return "a damaged compound document";
    case OpenFailure::NoWorkbookStream: return "a compound document without a workbook stream";
    case OpenFailure::UnknownVersion: return "not a workbook of a known BIFF version";
  }
  return "unknown error";
}

XlExcelVersion XlsStorage::Open(std::string_view fileName) {
  XlExcelVersion version = openWith(fileName);
  if (version == xlExcelUnknown && openFailure_ == OpenFailure::None) openFailure_ = OpenFailure::UnknownVersion;
  if (version != xlExcelUnknown) openFailure_ = OpenFailure::None;
  return version;
}

XlExcelVersion XlsStorage::openWith(std::string_view fileName) {
  Close();
  openFailure_ = OpenFailure::None;
  try {
    std::optional<std::filesystem::path> path = cfb::pathFromAnsi(fileName);
    if (!path) {
      openFailure_ = OpenFailure::NoSuchFile;
      return xlExcelUnknown;
    }
    cfb::Status status = cfb::Status::Ok;
    cfb::FileHandle handle = cfb::FileHandle::openForReading(*path, status);
    if (status == cfb::Status::OutOfMemory) throw std::bad_alloc();
    if (!handle.isOpen()) {
      openFailure_ = status == cfb::Status::NotFound ? OpenFailure::NoSuchFile : OpenFailure::NotReadable;
      return xlExcelUnknown;
    }
    auto file = std::make_shared<const cfb::FileHandle>(std::move(handle));

    if (!cfb::hasCompoundSignature(*file)) {
      reader_ = cfb::StreamReader::wholeFile(file);
      XlExcelVersion version = probe(*reader_);
      reader_->seek(0, cfb::SeekOrigin::Begin);
      return version;
    }
    std::unique_ptr<cfb::CompoundFile> storage = cfb::CompoundFile::open(file, status);
    // Out of memory is the caller's to report as such, not a file that cannot be read.
    if (status == cfb::Status::OutOfMemory) throw std::bad_alloc();
    if (!storage) {
      openFailure_ = OpenFailure::DamagedDocument;
      return xlExcelUnknown;
    }
    const cfb::DirectoryEntry* entry = findWorkbookStream(storage->rootElements());
    if (entry == nullptr) {
      openFailure_ = OpenFailure::NoWorkbookStream;
      return xlExcelUnknown;
    }
    std::optional<cfb::StreamReader> stream = storage->openStream(*entry, status);
    if (status == cfb::Status::OutOfMemory) throw std::bad_alloc();
    if (!stream) {
      openFailure_ = OpenFailure::DamagedDocument;
      return xlExcelUnknown;
    }
    // The probe reads through a clone, so the stream itself stays at its start.
    cfb::StreamReader clone = stream->clone();
    XlExcelVersion version = probe(clone);
    storage_ = std::move(storage);
    reader_ = std::move(stream);
    return version;
  } catch (const std::bad_alloc&) {
    Close();
    throw;
  } catch (const std::exception&) {  // the system refusing a resource
    Close();
    openFailure_ = OpenFailure::NotReadable;
    return xlExcelUnknown;
  }
}

bool XlsStorage::holdsVbaProject() const {
  return storage_ != nullptr && biff::holdsVbaProject(storage_->rootElements());
}

bool XlsStorage::Create(std::string_view fileName, int format) {
  Close();
  auto fail = [this](cfb::Status why) {
    Close();
    createFailure_ = why;
    return false;
  };
  if (format < xlExcel50) return fail(cfb::Status::InvalidName);
  try {
    std::optional<std::filesystem::path> path = cfb::pathFromAnsi(fileName);
    if (!path) return fail(cfb::Status::InvalidName);
    cfb::Status status = cfb::Status::Ok;
    std::unique_ptr<cfb::CompoundWriter> writer = cfb::CompoundWriter::create(*path, status);
    if (!writer) return fail(status);
    cfb::StreamWriter* stream =
        writer->createStream(format == xlExcel50 ? kBookStreamName : kWorkbookStreamName, status);
    if (stream == nullptr) return fail(status);
    writer_ = std::move(writer);
    writeStream_ = stream;
    createFailure_ = cfb::Status::Ok;
    return true;
  } catch (const std::bad_alloc&) {
    return fail(cfb::Status::OutOfMemory);
  } catch (const std::exception&) {
    return fail(cfb::Status::IoError);
  }
}

std::uint64_t XlsStorage::Seek(std::int64_t offset, int origin) {
  if (reader_) {
    if (origin >= 0 && origin <= 2) reader_->seek(offset, static_cast<cfb::SeekOrigin>(origin));
    return reader_->position();
  }
  if (writeStream_ != nullptr) {
    if (origin >= 0 && origin <= 2) writeStream_->seek(offset, static_cast<cfb::SeekOrigin>(origin));
    return writeStream_->position();
  }
  return 0;
}

std::uint64_t XlsStorage::tellWriter() const { return writeStream_ != nullptr ? writeStream_->position() : 0; }

std::size_t XlsStorage::readFromWriter(void* buffer, std::size_t count) {
  return writeStream_ != nullptr ? writeStream_->read(buffer, count) : 0;
}

std::size_t XlsStorage::Write(const void* buffer, std::size_t count) {
  if (writeStream_ != nullptr) {
    cfb::Status status = writeStream_->write(buffer, count);
    if (status != cfb::Status::Ok) cfb::throwStorageError(status, "Writing the workbook stream failed");
    return count;
  }
  // A stream opened for reading refuses writes, as a read-only stream does.
  if (storage_ != nullptr) cfb::throwStorageError(cfb::Status::AccessDenied, "The workbook stream is open for reading");
  // The plain file is opened read-only and the write goes nowhere; its count is
  // answered as it always was for that source.
  return reader_ ? count : 0;
}

std::size_t XlsStorage::WriteHeader(std::uint16_t id, std::uint16_t length) {
  std::uint8_t header[4];
  cfb::store16(header, id);
  cfb::store16(header + 2, length);
  return Write(header, sizeof header);
}

bool XlsStorage::decryptFrom(std::uint64_t position, RecordCipher& cipher) {
  if (!reader_ || position > reader_->size()) return false;
  try {
    auto decrypted = std::make_shared<DecryptedStream>(reader_->clone(), position, cipher);
    reader_ = cfb::StreamReader::inMemory(std::move(decrypted), position);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void XlsStorage::encryptFrom(std::uint64_t position, RecordCipher& cipher) {
  if (writeStream_ == nullptr) return;
  constexpr std::size_t kChunk = 1 << 20;  // many records at a time; one always fits
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t end = writeStream_->size();
  while (position < end) {
    writeStream_->seek(static_cast<std::int64_t>(position), cfb::SeekOrigin::Begin);
    std::size_t got = writeStream_->read(chunk.data(), chunk.size());
    if (got == 0) break;
    bool last = position + got >= end;
    std::size_t done = transformRecords(cipher, CipherDirection::Encrypt, position, {chunk.data(), got}, last);
    if (done == 0) break;
    writeStream_->seek(static_cast<std::int64_t>(position), cfb::SeekOrigin::Begin);
    Write(chunk.data(), done);
    position += done;
  }
  writeStream_->seek(0, cfb::SeekOrigin::End);
}

std::unique_ptr<XlsStorage> XlsStorage::readingClone() const {
  auto clone = std::make_unique<XlsStorage>();
  if (reader_) clone->reader_ = reader_->clone();
  return clone;
}

void XlsStorage::Commit() {
  if (!writer_) return;
  cfb::Status status = writer_->commit();
  if (status != cfb::Status::Ok) cfb::throwStorageError(status, "Saving the workbook failed");
}

void XlsStorage::Close() {
  reader_.reset();
  storage_.reset();
  writeStream_ = nullptr;
  writer_.reset();
}

}  // namespace qvorn::biff
