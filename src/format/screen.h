// The screen every picture of a magazine is made for: the VGA's 320x200 pixels.
#pragma once

namespace mag {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

}  // namespace mag
