#include "platform/device/credential_store.h"

#include "platform/engine/engine.h"

namespace meridian {
namespace {

std::unique_ptr<CredentialStore>& installedCredentialStore() {
  static std::unique_ptr<CredentialStore> store = std::make_unique<InMemoryCredentialStore>();
  return store;
}

[[maybe_unused]] const bool credentialStoreResetRegistered =
    Engine::addResetHook([] { installedCredentialStore() = std::make_unique<InMemoryCredentialStore>(); });

}  // namespace

CredentialStore& CredentialStore::current() { return *installedCredentialStore(); }

void CredentialStore::install(std::unique_ptr<CredentialStore> store) {
  installedCredentialStore() = store ? std::move(store) : std::make_unique<InMemoryCredentialStore>();
}

bool InMemoryCredentialStore::save(const StoredCredential& credential) {
  entry_ = credential;
  return true;
}

std::optional<StoredCredential> InMemoryCredentialStore::load() { return entry_; }

void InMemoryCredentialStore::remove() { entry_.reset(); }

}  // namespace meridian
