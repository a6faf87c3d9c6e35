#pragma once
// Every live instance of a drawn component class, in creation order, for a renderer
// backend that visits them all each frame without walking every object. An instance
// enters when it is made and leaves when it is freed; one of an object destroyed
// during the frame stays until the frame ends, so a reader checks isDestroyed().

#include <algorithm>
#include <iterator>
#include <vector>

namespace meridian {

template <class T>
class Registry {
 public:
  static const std::vector<T*>& all() { return items(); }
  static void add(T* item) { items().push_back(item); }
  // From the back: the short-lived (damage numbers, particles) are the newest.
  static void remove(T* item) {
    std::vector<T*>& v = items();
    auto it = std::find(v.rbegin(), v.rend(), item);
    if (it != v.rend()) v.erase(std::next(it).base());
  }

 private:
  static std::vector<T*>& items() {
    static std::vector<T*> registered;
    return registered;
  }
};

}  // namespace meridian
