#include "model/encryption.h"

namespace qvorn::model {

std::string describeEncryption(const WorkbookEncryption& encryption) {
  std::string text;
  switch (encryption.scheme) {
    case EncryptionScheme::None: return "not encrypted";
    case EncryptionScheme::XorObfuscation: text = "XOR obfuscation"; break;
    case EncryptionScheme::Rc4: text = "RC4"; break;
    case EncryptionScheme::Rc4CryptoApi: text = "RC4 CryptoAPI"; break;
    case EncryptionScheme::StandardAes: text = "Standard encryption, AES"; break;
    case EncryptionScheme::Agile: text = "Agile encryption, " + encryption.cipher; break;
  }
  if (encryption.keyBits > 0) text += ", " + std::to_string(encryption.keyBits) + "-bit key";
  if (!encryption.hash.empty()) text += ", " + encryption.hash;
  if (encryption.defaultPassword) text += ", the built-in default password";
  return text;
}

}  // namespace qvorn::model
