#include "platform/credential_store.h"

#include "platform/engine.h"

namespace meridian {
namespace {

std::unique_ptr<CredentialStore>& installed() {
  static std::unique_ptr<CredentialStore> store = std::make_unique<InMemoryCredentialStore>();
  return store;
}

[[maybe_unused]] const bool registered =
    Engine::addResetHook([] { installed() = std::make_unique<InMemoryCredentialStore>(); });

}  // namespace

CredentialStore& CredentialStore::current() { return *installed(); }

void CredentialStore::install(std::unique_ptr<CredentialStore> store) {
  installed() = store ? std::move(store) : std::make_unique<InMemoryCredentialStore>();
}

bool InMemoryCredentialStore::save(const StoredCredential& credential) {
  entry_ = credential;
  return true;
}

std::optional<StoredCredential> InMemoryCredentialStore::load() { return entry_; }

void InMemoryCredentialStore::remove() { entry_.reset(); }

}  // namespace meridian
