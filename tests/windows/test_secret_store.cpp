// SPDX-License-Identifier: GPL-3.0-or-later
// The broker password in Windows' Credential Manager: kept, read back,
// replaced, and found by Windows itself under the program's name.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincred.h>

#include <string>

#include "platform/secret_store.h"
#include "platform/win32_text.h"

namespace ionlog {
namespace {

TEST(WindowsSecretStore, KeepsReadsAndReplacesAPasswordInTheCredentialManager) {
  const std::string name = "anna@lab.example:" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(SecretStoreAvailable());
  EXPECT_FALSE(LoadSecret(name).has_value());

  const std::string password = "пароль с пробелом; and \"quotes\"";
  StoreSecret(name, password);
  EXPECT_EQ(LoadSecret(name), password);
  StoreSecret(name, "second");
  EXPECT_EQ(LoadSecret(name), "second");
  EXPECT_FALSE(LoadSecret("boris@lab.example:1883").has_value());

  // Windows itself holds it: a generic credential of the user, under ionlog's name.
  const std::wstring target = WideFromUtf8("ionlog:" + name);
  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                        credential->CredentialBlobSize),
            "second");
  CredFree(credential);
  EXPECT_TRUE(CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0));
  EXPECT_FALSE(LoadSecret(name).has_value());
}

}  // namespace
}  // namespace ionlog
