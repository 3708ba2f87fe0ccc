#pragma once
// A fixed canvas for title cards: the rendered picture placed at one of nine
// positions on a canvas of a given size, transparent or filled with a colour.

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/reply.h"

namespace calligo::cli {

// Where the picture sits: columns west, centre, east; rows north, centre, south.
struct Gravity {
  int column = 1;  // 0 west, 1 centre, 2 east
  int row = 1;     // 0 north, 1 centre, 2 south
};

inline constexpr std::string_view kGravityNames =
    "northwest, north, northeast, west, center, east, southwest, south, southeast";

// One of kGravityNames (case ignored; "centre", and dashes as in
// "north-west", accepted too).
std::optional<Gravity> ParseGravity(std::string_view name);

// The canvas, `color` (straight 0xAARRGGBB) everywhere, with `picture` laid
// over it at `gravity`, blended source over. The picture must fit.
client::Image PlaceOnCanvas(const client::Image& picture, int32_t width, int32_t height, Gravity gravity,
                            uint32_t color);

}  // namespace calligo::cli
