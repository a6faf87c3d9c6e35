// The remembered login in the Secret Service of the D-Bus session, through
// libsecret: one item of our own schema, its secret the password and the user
// name an attribute.

#include <libsecret/secret.h>

#include "platform/device/credential_store.h"
#include "platform/engine/log.h"

namespace meridian {
namespace {

constexpr const char* kApplication = "meridian";

const SecretSchema& schema() {
  static const SecretSchema s = [] {
    SecretSchema built{};
    built.name = SecretServiceCredentialStore::kSchemaName;
    built.flags = SECRET_SCHEMA_NONE;
    built.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;
  }();
  return s;
}

struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() { g_clear_error(&error); }
  GError** out() { return &error; }
  std::string text() const { return error ? error->message : "unknown error"; }
};

template <class T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, Unref<SecretService>>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes allEntries() { return Attributes(secret_attributes_build(&schema(), "application", kApplication, nullptr)); }

// The session's Secret Service, or none with the reason in `error`.
ServicePtr connect(ErrorSlot& error, GCancellable* cancellable) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out());
  if (!bus) return nullptr;
  // The session bus going away must not end the game with it.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  if (g_dbus_connection_is_closed(bus)) {
    g_object_unref(bus);
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_CLOSED, "the session bus has gone away");
    return nullptr;
  }
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, error.out()));
  g_object_unref(bus);
  return service;
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore() : cancellable_(g_cancellable_new()) {}

SecretServiceCredentialStore::~SecretServiceCredentialStore() { g_object_unref(cancellable_); }

void SecretServiceCredentialStore::giveUp() { g_cancellable_cancel(cancellable_); }

void SecretServiceCredentialStore::markUnavailable(const std::string& reason) {
  if (unavailable_ || g_cancellable_is_cancelled(cancellable_)) return;
  unavailable_ = true;
  Log::warning("No protected credential store, the login is not remembered: " + reason);
}

bool SecretServiceCredentialStore::save(const StoredCredential& credential) {
  if (unavailable_) return false;
  ErrorSlot error;
  ServicePtr service = connect(error, cancellable_);
  if (!service) {
    markUnavailable(error.text());
    return false;
  }
  // One entry only: an earlier login of another user goes first.
  secret_service_clear_sync(service.get(), &schema(), allEntries().get(), cancellable_, error.out());
  if (error.error) {
    markUnavailable(error.text());
    return false;
  }
  Attributes attributes(
      secret_attributes_build(&schema(), "application", kApplication, "user", credential.userName.c_str(), nullptr));
  SecretValue* value =
      secret_value_new(credential.password.data(), static_cast<gssize>(credential.password.size()), "text/plain");
  gboolean stored = secret_service_store_sync(service.get(), &schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                              "Meridian login", value, cancellable_, error.out());
  secret_value_unref(value);
  if (!stored) {
    markUnavailable(error.text());
    return false;
  }
  return true;
}

std::optional<StoredCredential> SecretServiceCredentialStore::load() {
  if (unavailable_) return std::nullopt;
  ErrorSlot error;
  ServicePtr service = connect(error, cancellable_);
  if (!service) {
    markUnavailable(error.text());
    return std::nullopt;
  }
  GList* items = secret_service_search_sync(
      service.get(), &schema(), allEntries().get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      cancellable_, error.out());
  if (error.error) {
    markUnavailable(error.text());
    return std::nullopt;
  }
  std::optional<StoredCredential> found;
  for (GList* l = items; l && !found; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    SecretValue* value = secret_item_get_secret(item);
    if (!value) continue;
    gsize length = 0;
    const gchar* secret = secret_value_get(value, &length);
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* user = static_cast<const gchar*>(g_hash_table_lookup(attributes, "user"));
    if (user && secret) found = StoredCredential{user, std::string(secret, length)};
    g_hash_table_unref(attributes);
    secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

void SecretServiceCredentialStore::remove() {
  if (unavailable_) return;
  ErrorSlot error;
  ServicePtr service = connect(error, cancellable_);
  if (!service) {
    markUnavailable(error.text());
    return;
  }
  secret_service_clear_sync(service.get(), &schema(), allEntries().get(), cancellable_, error.out());
  if (error.error) markUnavailable(error.text());
}

}  // namespace meridian
