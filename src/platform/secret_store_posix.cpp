// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords in the Secret Service (GNOME Keyring, KWallet) through libsecret,
// in the user's default collection. Without a D-Bus session there is no
// store: nothing is asked of D-Bus then, which would try to start one.
#ifndef _WIN32

#include <libsecret/secret.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/secret_store.h"

namespace ionlog {
namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.ionlog.Password",
                                      SECRET_SCHEMA_NONE,
                                      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

bool HasSession() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

}  // namespace

bool SecretStoreAvailable() {
  if (!HasSession()) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (service == nullptr) return false;
  g_object_unref(service);
  return true;
}

void StoreSecret(const std::string& name, const std::string& secret) {
  if (!HasSession()) throw std::runtime_error("this session has no Secret Service to keep it");
  GError* error = nullptr;
  const std::string label = "ionlog: " + name;
  secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                             nullptr, &error, "name", name.c_str(), nullptr);
  if (error != nullptr) {
    const std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("the Secret Service did not keep the password: " + why);
  }
}

std::optional<std::string> LoadSecret(const std::string& name) {
  if (!HasSession()) return {};
  GError* error = nullptr;
  gchar* secret =
      secret_password_lookup_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
  if (secret == nullptr) return {};
  std::string kept = secret;
  secret_password_free(secret);
  return kept;
}

}  // namespace ionlog

#endif  // _WIN32
