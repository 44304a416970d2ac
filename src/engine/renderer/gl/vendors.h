#pragma once

#include <string_view>

#include "engine/renderer/gl/config.h"

struct glVendors_t {
    glDriverVendor_t driver = glDriverVendor_t::UNKNOWN;
    glHardwareVendor_t hardware = glHardwareVendor_t::UNKNOWN;

    bool operator==(const glVendors_t&) const = default;
};

/// Tells from the three GL identification strings whose driver this is, and on whose hardware.
glVendors_t DetectGLVendors(std::string_view vendor, std::string_view version, std::string_view renderer);

/// The display name, or "OutOfRange".
std::string_view GetGLHardwareVendorName(glHardwareVendor_t vendor);
std::string_view GetGLDriverVendorName(glDriverVendor_t vendor);
