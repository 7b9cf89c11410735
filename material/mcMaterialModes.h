#pragma once
// The numbered modes of a material block, with the numbers that archives and defaults store, and
// the ranges that a block accepts.

#include <cstdint>

// Which point of the box is the job's XY zero.
namespace mcXYOrigin {
constexpr std::int32_t BottomLeft = 0;
constexpr std::int32_t BottomRight = 1;
constexpr std::int32_t TopRight = 2;
constexpr std::int32_t TopLeft = 3;
constexpr std::int32_t Centre = 4;
constexpr bool IsValid(std::int32_t mode) { return mode >= BottomLeft && mode <= Centre; }
}  // namespace mcXYOrigin

// Where Z = 0 lies through the material's thickness T.
namespace mcZOrigin {
constexpr std::int32_t Top = 0;     // z from -T to 0
constexpr std::int32_t Middle = 1;  // z from -T/2 to T/2
constexpr std::int32_t Bottom = 2;  // z from 0 to T
constexpr bool IsValid(std::int32_t mode) { return mode >= Top && mode <= Bottom; }
}  // namespace mcZOrigin

namespace mcJobType {
constexpr std::int32_t SingleSided = 0;
constexpr std::int32_t DoubleSided = 1;
// The material is a cylinder wrapped around a rotary axis.
constexpr std::int32_t Rotary = 2;
constexpr bool IsValid(std::int32_t type) { return type >= SingleSided && type <= Rotary; }
}  // namespace mcJobType

// The axis about which a double-sided job is turned over, by half a turn.
namespace mcSideFlip {
constexpr std::int32_t AboutX = 0;
constexpr std::int32_t AboutY = 1;
constexpr bool IsValid(std::int32_t flip) { return flip >= AboutX && flip <= AboutY; }
}  // namespace mcSideFlip

// The direction of a rotary cylinder's axis in the job.
namespace mcRotaryOrientation {
constexpr std::int32_t AlongX = 0;
constexpr std::int32_t AlongY = 1;
}  // namespace mcRotaryOrientation
