/*
 * Secrets are kept in the desktop keyring through libsecret, under one schema whose single string
 * attribute, account, is what items are stored and found by. Both calls first require
 * DBUS_SESSION_BUS_ADDRESS to be set and non-empty, since libsecret reaches the keyring over the
 * session bus. Without it, lookup answers Unavailable and storing answers false at once.
 */
#include "platform/secrets/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace platform {
namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.pellix.UserKeys",
                                      SECRET_SCHEMA_NONE,
                                      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

bool BusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

}  // namespace

TSecretLookup LookupSecret(const std::string& account, std::string& secret) {
  secret.clear();
  if (!BusKnown()) return TSecretLookup::Unavailable;
  GError* error = nullptr;
  // A failed call (error set) answers Unavailable, while a successful call with no matching item
  // (null result) answers NotFound.
  gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "account", account.c_str(), nullptr);
  if (error != nullptr) {
    g_error_free(error);
    return TSecretLookup::Unavailable;
  }
  if (found == nullptr) return TSecretLookup::NotFound;
  // The returned string belongs to the caller and is released as soon as it has been copied.
  secret = found;
  secret_password_free(found);
  return TSecretLookup::Found;
}

bool StoreSecret(const std::string& account, const std::string& label, const std::string& secret) {
  if (!BusKnown()) return false;
  GError* error = nullptr;
  // The item goes into the default collection with label as its display name. Success needs both a
  // true result and no error.
  const gboolean stored =
      secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                 &error, "account", account.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
  return stored != FALSE && error == nullptr;
}

}  // namespace platform
