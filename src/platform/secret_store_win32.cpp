// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords in Windows' Credential Manager: generic credentials of the user,
// named "ionlog:" and the name, kept across log-ons on this computer.
#ifdef _WIN32

#include <windows.h>
#include <wincred.h>

#include <stdexcept>

#include "platform/secret_store.h"
#include "platform/win32_text.h"

namespace ionlog {
namespace {

// Stores and fetches a secret as one generic credential of the user. StoreSecret and LoadSecret
// both build the target name here, so a changed prefix would leave earlier credentials unfound.
// The secret goes in and out as raw bytes with a length, without conversion.
std::wstring TargetName(const std::string& name) { return WideFromUtf8("ionlog:" + name); }

}  // namespace

bool SecretStoreAvailable() { return true; }

void StoreSecret(const std::string& name, const std::string& secret) {
  std::wstring target = TargetName(name);
  std::wstring user = WideFromUtf8(name);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  // CREDENTIALW asks for writable pointers, hence the named copies above and the cast here;
  // CredWriteW only reads through them.
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) {
    throw std::runtime_error("the Credential Manager did not keep the password (error " +
                             std::to_string(GetLastError()) + ")");
  }
}

std::optional<std::string> LoadSecret(const std::string& name) {
  PCREDENTIALW credential = nullptr;
  // A failed read of whatever kind, not just a missing credential, gives an empty optional.
  if (!CredReadW(TargetName(name).c_str(), CRED_TYPE_GENERIC, 0, &credential)) return {};
  std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                     credential->CredentialBlobSize);
  // Has to come before CredFree, after which the buffer is no longer ours to wipe.
  SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  return secret;
}

}  // namespace ionlog

#endif  // _WIN32
