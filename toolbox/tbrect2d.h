// A rectangle of any coordinate type: x, y, width, height.
#pragma once

template <typename T>
struct TBRect2D {
  T x{}, y{}, width{}, height{};
};
