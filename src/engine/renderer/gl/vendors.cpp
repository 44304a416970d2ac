#include "engine/renderer/gl/vendors.h"

#include <algorithm>
#include <span>

namespace {

using Driver = glDriverVendor_t;
using Hardware = glHardwareVendor_t;

struct VendorRule {
    std::string_view vendor;         ///< The whole vendor string; empty for any.
    std::string_view rendererPrefix; ///< Empty for any.
    glVendors_t result;
};

/// The first rule that matches decides.
constexpr VendorRule VENDOR_RULES[] = {
    {"AMD", "", {Driver::MESA, Hardware::ATI}},
    {"AMD inc.", "", {Driver::MESA, Hardware::ATI}},
    {"X.Org R300 Project", "", {Driver::MESA, Hardware::ATI}},
    {"ATI Technologies Inc.", "", {Driver::ATI, Hardware::ATI}},
    {"Intel Inc.", "", {Driver::INTEL, Hardware::INTEL}},
    {"Intel Open Source Technology Center", "", {Driver::MESA, Hardware::INTEL}},
    {"Tungsten Graphics, Inc", "", {Driver::MESA, Hardware::INTEL}},
    {"Broadcom", "", {Driver::MESA, Hardware::BROADCOM}},
    {"Panfrost", "", {Driver::MESA, Hardware::ARM}},
    {"nouveau", "", {Driver::MESA, Hardware::NVIDIA}},
    {"NVIDIA Corporation", "", {Driver::NVIDIA, Hardware::NVIDIA}},
    {"Intel Corporation", "SWR ", {Driver::UNKNOWN, Hardware::SOFTWARE}},
    {"Intel Corporation", "", {Driver::MESA, Hardware::INTEL}},
    {"Microsoft Corporation", "D3D12 ", {Driver::MESA, Hardware::TRANSLATOR}},
    {"", "Mesa DRI nv", {Driver::MESA, Hardware::NVIDIA}},
    {"", "Mesa DRI Intel(R)", {Driver::MESA, Hardware::INTEL}},
};

/// Vendor strings that mean Mesa but say nothing of the hardware.
constexpr std::string_view MESA_VENDORS[] = {
    "Mesa", "Mesa Project", "Mesa/X.org", "X.Org", "Collabora Ltd", "Red Hat", "VMware, Inc.",
};

struct RendererRule {
    std::string_view text;
    Hardware hardware;
};

constexpr RendererRule MESA_RENDERER_PREFIXES[] = {
    {"ATI ", Hardware::ATI},         {"AMD ", Hardware::ATI},  {"i915 ", Hardware::INTEL},
    {"NV", Hardware::NVIDIA},        {"Mali-", Hardware::ARM}, {"zink ", Hardware::TRANSLATOR},
    {"virgl", Hardware::TRANSLATOR},
};

constexpr RendererRule MESA_RENDERER_SUBSTRINGS[] = {
    {"Panfrost", Hardware::ARM},
    {"llvmpipe", Hardware::SOFTWARE},
    {"softpipe", Hardware::SOFTWARE},
    {"SVGA3D", Hardware::TRANSLATOR},
};

constexpr std::string_view HARDWARE_VENDOR_NAMES[] = {
    "Unknown", "Software rasterizer", "API Translator", "Arm", "AMD/ATI", "Broadcom", "Intel", "Nvidia",
};

constexpr std::string_view DRIVER_VENDOR_NAMES[] = {"Unknown", "AMD/ATI", "Intel", "Mesa", "Nvidia"};

Hardware MesaHardware(std::string_view renderer) {
    for (const RendererRule& rule : MESA_RENDERER_PREFIXES) {
        if (renderer.starts_with(rule.text))
            return rule.hardware;
    }
    for (const RendererRule& rule : MESA_RENDERER_SUBSTRINGS) {
        if (renderer.find(rule.text) != renderer.npos)
            return rule.hardware;
    }
    return Hardware::UNKNOWN;
}

std::string_view NameAt(std::span<const std::string_view> names, size_t index) {
    return index < names.size() ? names[index] : "OutOfRange";
}

} // namespace

glVendors_t DetectGLVendors(std::string_view vendor, std::string_view version, std::string_view renderer) {
    for (const VendorRule& rule : VENDOR_RULES) {
        if ((rule.vendor.empty() || rule.vendor == vendor) && renderer.starts_with(rule.rendererPrefix))
            return rule.result;
    }

    const bool mesa = std::count(std::begin(MESA_VENDORS), std::end(MESA_VENDORS), vendor) != 0 ||
                      version.find(" Mesa ") != version.npos;
    if (vendor == "Intel")
        return {mesa ? Driver::MESA : Driver::INTEL, Hardware::INTEL};
    return mesa ? glVendors_t{Driver::MESA, MesaHardware(renderer)} : glVendors_t{};
}

std::string_view GetGLHardwareVendorName(glHardwareVendor_t vendor) {
    return NameAt(HARDWARE_VENDOR_NAMES, static_cast<size_t>(vendor));
}

std::string_view GetGLDriverVendorName(glDriverVendor_t vendor) {
    return NameAt(DRIVER_VENDOR_NAMES, static_cast<size_t>(vendor));
}
