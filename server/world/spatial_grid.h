#pragma once
// Where things are: a grid of square cells over latitude and longitude, in the flat
// metres of geo.h (110000 per degree on both axes), so that a query near a point
// looks at the few cells around it instead of the whole world. Holds pointers to
// items that outlive their entry and remembers each item's position.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/world/geo.h"

namespace meridian::server {

template <class T>
class SpatialGrid {
 public:
  // Cells about the size of the usual query radius keep both the cells looked at and
  // the items tested per query few.
  explicit SpatialGrid(double cellMetres) : cellDegrees_(cellMetres / geo::kMetresPerDegree) {}

  void insert(T* item, geo::Point at) { cells_[key(at)].push_back({item, at}); }

  void erase(T* item, geo::Point at) {
    auto it = cells_.find(key(at));
    if (it == cells_.end()) return;
    auto& entries = it->second;
    auto e = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.item == item; });
    if (e == entries.end()) return;
    *e = entries.back();
    entries.pop_back();
    if (entries.empty()) cells_.erase(it);
  }

  void move(T* item, geo::Point from, geo::Point to) {
    const std::int64_t a = key(from), b = key(to);
    if (a == b) {
      auto& entries = cells_[a];
      for (Entry& e : entries) {
        if (e.item == item) {
          e.at = to;
          return;
        }
      }
      entries.push_back({item, to});
      return;
    }
    erase(item, from);
    insert(item, to);
  }

  // Calls f(item, distance) for every item within `radius` metres of `at`; stops
  // early when f returns false.
  template <class F>
  void within(geo::Point at, double radius, F&& f) const {
    const double r2 = radius * radius;
    const double reach = radius / geo::kMetresPerDegree;
    const std::int64_t lat0 = index(at.latitude - reach), lat1 = index(at.latitude + reach);
    const std::int64_t lon0 = index(at.longitude - reach), lon1 = index(at.longitude + reach);
    for (std::int64_t i = lat0; i <= lat1; ++i) {
      for (std::int64_t j = lon0; j <= lon1; ++j) {
        auto it = cells_.find(pack(i, j));
        if (it == cells_.end()) continue;
        for (const Entry& e : it->second) {
          const double east = geo::east(at, e.at), north = geo::north(at, e.at);
          const double d2 = east * east + north * north;
          if (d2 <= r2 && !call(f, e.item, std::sqrt(d2))) return;
        }
      }
    }
  }

  // Whether anything lies within `radius` metres of `at`, looking at the cells
  // nearest to it first.
  bool any(geo::Point at, double radius) const {
    const std::int64_t ci = index(at.latitude), cj = index(at.longitude);
    const std::int64_t rings = static_cast<std::int64_t>(std::ceil(radius / geo::kMetresPerDegree / cellDegrees_)) + 1;
    const double r2 = radius * radius;
    for (std::int64_t ring = 0; ring <= rings; ++ring) {
      for (std::int64_t i = ci - ring; i <= ci + ring; ++i) {
        for (std::int64_t j = cj - ring; j <= cj + ring; ++j) {
          if (std::max(std::abs(i - ci), std::abs(j - cj)) != ring) continue;  // this ring's edge only
          auto it = cells_.find(pack(i, j));
          if (it == cells_.end()) continue;
          for (const Entry& e : it->second) {
            const double east = geo::east(at, e.at), north = geo::north(at, e.at);
            if (east * east + north * north <= r2) return true;
          }
        }
      }
    }
    return false;
  }

  std::size_t cells() const { return cells_.size(); }

 private:
  struct Entry {
    T* item;
    geo::Point at;
  };

  template <class F>
  static bool call(F& f, T* item, double distance) {
    if constexpr (std::is_same_v<decltype(f(*item, distance)), bool>) {
      return f(*item, distance);
    } else {
      f(*item, distance);
      return true;
    }
  }

  std::int64_t index(double degrees) const { return static_cast<std::int64_t>(std::floor(degrees / cellDegrees_)); }
  static std::int64_t pack(std::int64_t i, std::int64_t j) { return (i << 32) ^ (j & 0xFFFFFFFF); }
  std::int64_t key(geo::Point p) const { return pack(index(p.latitude), index(p.longitude)); }

  double cellDegrees_;
  std::unordered_map<std::int64_t, std::vector<Entry>> cells_;
};

}  // namespace meridian::server
