/*
 * Opens the workbook's file as a compound file, parses its encryption description, derives a
 * package key from a password, decrypts the package in memory and hands the bytes to the ordinary
 * package reader. Each stage depends on the one before and returns its own outcome on failure, so
 * the workbook is not filled until decryption has succeeded. The parsed description picks the key
 * derivation, guides the decryption and is finally summarised in the workbook.
 */
#include "xlsx/read_encrypted_package.h"

#include <memory>

#include "platform/cfb/ansi_path.h"
#include "platform/cfb/compound_file.h"
#include "xlsx/encrypted_package.h"
#include "xlsx/encryption_info.h"
#include "xlsx/package_key.h"

namespace qvorn::xlsx {

namespace {

// EncryptionInfo is a few hundred bytes (a few KiB with certificates).
constexpr std::uint64_t kMaxInfoSize = 1u << 20;

// The read member keeps its defaults, since these failures come before the package reader runs.
EncryptedReadResult failed(EncryptedReadOutcome outcome, std::string problem) {
  EncryptedReadResult result;
  result.outcome = outcome;
  result.problem = std::move(problem);
  return result;
}

// Expects a description already checked for EncryptionInfoProblem: std::get throws if the variant
// holds neither scheme. An empty result means the password gave no key.
std::optional<crypto::SecretBytes> unlock(const EncryptionInfo& info, std::u16string_view password) {
  if (const auto* standard = std::get_if<StandardEncryptionInfo>(&info)) return standardPackageKey(*standard, password);
  return agilePackageKey(std::get<AgileEncryptionInfo>(info), password);
}

// For the standard scheme cipher and hash keep the model's defaults; just the key size is copied.
model::WorkbookEncryption describedEncryption(const EncryptionInfo& info, bool byDefault) {
  model::WorkbookEncryption kept;
  if (const auto* standard = std::get_if<StandardEncryptionInfo>(&info)) {
    kept.scheme = model::EncryptionScheme::StandardAes;
    kept.keyBits = standard->keyBits;
  } else {
    const auto& agile = std::get<AgileEncryptionInfo>(info);
    kept.scheme = model::EncryptionScheme::Agile;
    kept.keyBits = agile.keyData.keyBits;
    kept.cipher = agile.keyData.cipherName;
    kept.hash = crypto::hashAlgorithmName(agile.keyData.hash);
  }
  kept.defaultPassword = byDefault;
  return kept;
}

}  // namespace

EncryptedReadResult readEncryptedXlsx(CWorkbook& workbook, const EncryptedReadOptions& options) {
  std::optional<std::filesystem::path> path = cfb::pathFromAnsi(workbook.FileName);
  if (!path) return failed(EncryptedReadOutcome::NotRead, "no such file");
  cfb::Status status = cfb::Status::Ok;
  std::unique_ptr<cfb::CompoundFile> file = cfb::CompoundFile::open(*path, status);
  if (!file) return failed(EncryptedReadOutcome::NotRead, cfb::describe(status));
  const cfb::DirectoryEntry* infoEntry = nullptr;
  const cfb::DirectoryEntry* packageEntry = nullptr;
  for (const cfb::DirectoryEntry& entry : file->rootElements()) {
    if (entry.name == u"EncryptionInfo") infoEntry = &entry;
    if (entry.name == u"EncryptedPackage") packageEntry = &entry;
  }
  if (infoEntry == nullptr || packageEntry == nullptr) {
    return failed(EncryptedReadOutcome::NotRead, "a compound file without an encrypted package");
  }
  // The second stream is opened only if the first was, so status still describes the first failure
  // when the message is built.
  std::optional<cfb::StreamReader> infoStream = file->openStream(*infoEntry, status);
  std::optional<cfb::StreamReader> packageStream;
  if (infoStream) packageStream = file->openStream(*packageEntry, status);
  if (!infoStream || !packageStream) {
    return failed(EncryptedReadOutcome::Damaged, std::string("the encrypted package's streams do not hold up: ") + cfb::describe(status));
  }
  // Checked before the buffer is allocated, because the size comes from the file itself.
  if (infoStream->size() > kMaxInfoSize) return failed(EncryptedReadOutcome::Damaged, "an EncryptionInfo stream past 1 MiB");
  std::vector<std::uint8_t> infoBytes(static_cast<std::size_t>(infoStream->size()));
  if (infoStream->read(infoBytes.data(), infoBytes.size()) != infoBytes.size()) {
    return failed(EncryptedReadOutcome::Damaged, "the EncryptionInfo stream could not be read");
  }
  EncryptionInfo info = parseEncryptionInfo(infoBytes);
  if (const auto* problem = std::get_if<EncryptionInfoProblem>(&info)) {
    return failed(problem->damaged ? EncryptedReadOutcome::Damaged : EncryptedReadOutcome::Unsupported, problem->what);
  }

  // The caller's password first: each try of an Agile key is some 100,000 hashes, and
  // the answer is the same as trying the built-in one first (when both open the package
  // they are the same password).
  std::optional<crypto::SecretBytes> key;
  bool byDefault = false;
  if (options.password) {
    key = unlock(info, options.password->view());
    // A caller may pass the built-in password explicitly; the workbook is then still marked as
    // opened by default.
    byDefault = key && options.password->view() == options.defaultPassword.view();
  }
  // Reached with no key when the caller gave no password or a wrong one. An empty built-in
  // password skips this try.
  if (!key && !options.defaultPassword.empty()) {
    key = unlock(info, options.defaultPassword.view());
    byDefault = key.has_value();
  }
  // With no key, a supplied password gives WrongPassword and none gives PasswordRequired, so the
  // caller can tell a failed try from a first request.
  if (!key) {
    return failed(options.password ? EncryptedReadOutcome::WrongPassword : EncryptedReadOutcome::PasswordRequired, {});
  }

  DecryptedPackage package;
  // The stream is moved into the decryption, so packageStream must not be read after this. Damage
  // and lack of memory are reported as different outcomes.
  try {
    package = decryptPackage(std::move(*packageStream), info, *key, options.decryptThreads);
  } catch (const EncryptedPackageError& error) {
    return failed(EncryptedReadOutcome::Damaged, error.what());
  } catch (const std::bad_alloc&) {
    return failed(EncryptedReadOutcome::NotRead, "not enough memory to decrypt the package");
  }
  // The key is dropped before parsing starts, as the decrypted bytes are all that is needed from
  // here.
  key.reset();
  EncryptedReadResult result;
  result.read = readXlsxBytes(workbook, package.bytes(), options.read);
  if (!result.read.ok) {
    result.outcome = EncryptedReadOutcome::NotRead;
    result.problem = "the decrypted package: " + result.read.problem;
    return result;
  }
  // Set after a successful read, so a package that decrypts but fails to parse does not get its
  // scheme recorded here.
  workbook.Encryption = describedEncryption(info, byDefault);
  result.outcome = EncryptedReadOutcome::Read;
  return result;
}

}  // namespace qvorn::xlsx
