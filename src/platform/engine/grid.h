#pragma once
// A rectangular array of values, row index first, stored row after row.

#include <cassert>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace meridian {

template <class T>
class Grid {
 public:
  Grid() = default;
  Grid(int rows, int columns, T fill = T{}) : rows_(rows), columns_(columns) {
    if (rows < 0 || columns < 0) throw std::invalid_argument("a grid cannot have a negative size");
    values_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), fill);
  }
  // A square grid.
  explicit Grid(int side) : Grid(side, side) {}

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  T& operator()(int row, int column) { return values_[index(row, column)]; }
  const T& operator()(int row, int column) const { return values_[index(row, column)]; }

  std::span<T> values() { return values_; }
  std::span<const T> values() const { return values_; }

  bool operator==(const Grid&) const = default;

 private:
  std::size_t index(int row, int column) const {
    assert(row >= 0 && row < rows_ && column >= 0 && column < columns_);
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<T> values_;
};

}  // namespace meridian
