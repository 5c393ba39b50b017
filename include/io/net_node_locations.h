// Where the node throws.
#pragma once

namespace Net::NodeLocation {

inline constexpr char const* FILE_NAME = "net";
inline constexpr char const* ONLINE_FUNCTION = "online";
inline constexpr unsigned int ONLINE_LINE = 738;

}  // namespace Net::NodeLocation
