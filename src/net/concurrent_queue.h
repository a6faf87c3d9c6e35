#pragma once
// A first-in first-out queue whose every operation runs under a lock of its own.
// Callers that need several operations to be one step also hold the queue's object
// lock around them; the object lock is always taken before the inner one.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace meridian {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};

// An item is present unless it is a none: an empty optional or a null pointer.
template <class T>
bool isPresent(const T& item) {
  if constexpr (IsOptional<T>::value) {
    return item.has_value();
  } else if constexpr (std::is_pointer_v<T> || std::is_constructible_v<bool, const T&>) {
    return static_cast<bool>(item);
  } else {
    return true;
  }
}
}  // namespace detail

template <class T>
class ConcurrentQueue {
 public:
  ConcurrentQueue() = default;
  ConcurrentQueue(const ConcurrentQueue&) = delete;
  ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

  static std::unique_ptr<ConcurrentQueue> InitFromArray(std::span<const T> initValues) {
    auto q = std::make_unique<ConcurrentQueue>();
    for (const T& v : initValues) q->queue.push_back(v);
    return q;
  }

  std::size_t Count() const {
    std::lock_guard lock(syncLock);
    return queue.size();
  }

  T Peek() const {
    std::lock_guard lock(syncLock);
    if (queue.empty()) throw std::out_of_range("Queue empty.");
    return queue.front();
  }

  void Enqueue(T obj) {
    std::lock_guard lock(syncLock);
    queue.push_back(std::move(obj));
  }

  T Dequeue() {
    std::lock_guard lock(syncLock);
    if (queue.empty()) throw std::out_of_range("Queue empty.");
    T item = std::move(queue.front());
    queue.pop_front();
    return item;
  }

  // Removes the first item into result; true when that item is present (not none).
  // Throws like Dequeue on an empty queue: callers check Count first.
  bool TryDequeue(T& result) {
    result = Dequeue();
    return detail::isPresent(result);
  }

  // Puts obj at the front, before every other item.
  void Requeue(T obj) {
    std::lock_guard lock(syncLock);
    queue.push_front(std::move(obj));
  }

  void Clear() {
    std::lock_guard lock(syncLock);
    queue.clear();
  }

  std::vector<T> CopyToArray() const {
    std::lock_guard lock(syncLock);
    return std::vector<T>(queue.begin(), queue.end());
  }

  // The lock of the queue object itself, held around a sequence of operations.
  std::mutex& objectLock() const { return objectLock_; }

 private:
  mutable std::mutex objectLock_;
  mutable std::mutex syncLock;
  std::deque<T> queue;
};

}  // namespace meridian
