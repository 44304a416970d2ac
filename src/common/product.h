/*
 * Compile-time strings for the product's name, in two spellings, its version and its URI scheme.
 */
#pragma once

#include <string_view>

inline constexpr std::string_view PRODUCT_NAME = "Graventhorpe";
inline constexpr std::string_view PRODUCT_NAME_LOWER = "graventhorpe";
inline constexpr std::string_view PRODUCT_VERSION = "0.55";
inline constexpr std::string_view URI_SCHEME = "grv://";
