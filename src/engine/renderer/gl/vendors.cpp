/*
 * Works out the driver and the hardware maker from the strings that GL reports. DetectGLVendors
 * goes from the surest evidence to the weakest: whole vendor strings first, then vendor and
 * renderer together, and last signs of Mesa, after which the renderer string alone has to tell the
 * hardware. The order of the tests matters, because the first match decides.
 */
#include "engine/renderer/gl/vendors.h"

#include <algorithm>
#include <span>

namespace {

using Driver = glDriverVendor_t;
using Hardware = glHardwareVendor_t;

struct VendorRow {
    std::string_view vendor; ///< The whole vendor string.
    glVendors_t result;
};

constexpr VendorRow vendorDriverHardware[] = {
    {"AMD", {Driver::MESA, Hardware::ATI}},
    {"AMD inc.", {Driver::MESA, Hardware::ATI}},
    {"X.Org R300 Project", {Driver::MESA, Hardware::ATI}},
    {"ATI Technologies Inc.", {Driver::ATI, Hardware::ATI}},
    {"Intel Inc.", {Driver::INTEL, Hardware::INTEL}},
    {"Intel Open Source Technology Center", {Driver::MESA, Hardware::INTEL}},
    {"Tungsten Graphics, Inc", {Driver::MESA, Hardware::INTEL}},
    {"Broadcom", {Driver::MESA, Hardware::BROADCOM}},
    {"Panfrost", {Driver::MESA, Hardware::ARM}},
    {"nouveau", {Driver::MESA, Hardware::NVIDIA}},
    {"NVIDIA Corporation", {Driver::NVIDIA, Hardware::NVIDIA}},
};

struct RendererRule {
    std::string_view text;
    Hardware hardware;
};

/// The driver is then Mesa.
constexpr RendererRule rendererMesaStartStringHardware[] = {
    {"Mesa DRI nv", Hardware::NVIDIA},
    {"Mesa DRI Intel(R)", Hardware::INTEL},
};

/// Vendor strings that mean Mesa but say nothing of the hardware.
constexpr std::string_view mesaVendors[] = {
    "Mesa", "Mesa Project", "Mesa/X.org", "X.Org", "Collabora Ltd", "Red Hat", "VMware, Inc.",
};

constexpr RendererRule rendererStartStringHardware[] = {
    {"ATI ", Hardware::ATI},         {"AMD ", Hardware::ATI},  {"i915 ", Hardware::INTEL},
    {"NV", Hardware::NVIDIA},        {"Mali-", Hardware::ARM}, {"zink ", Hardware::TRANSLATOR},
    {"virgl", Hardware::TRANSLATOR},
};

constexpr RendererRule rendererSubStringHardware[] = {
    {"Panfrost", Hardware::ARM},
    {"llvmpipe", Hardware::SOFTWARE},
    {"softpipe", Hardware::SOFTWARE},
    {"SVGA3D", Hardware::TRANSLATOR},
};

// Looked up by the enumerator's number, so the order here must follow that of glHardwareVendor_t.
constexpr std::string_view hardwareVendorNames[] = {
    "Unknown", "Software rasterizer", "API Translator", "Arm", "AMD/ATI", "Broadcom", "Intel", "Nvidia",
};

constexpr std::string_view driverVendorNames[] = {"Unknown", "AMD/ATI", "Intel", "Mesa", "Nvidia"};

// Tries the starts before the substrings, which may match anywhere. A renderer that begins with
// "llvmpipe" fits no start and is found by the second loop as SOFTWARE.
Hardware MesaHardware(std::string_view renderer) {
    for (const RendererRule& rule : rendererStartStringHardware) {
        if (renderer.starts_with(rule.text))
            return rule.hardware;
    }
    for (const RendererRule& rule : rendererSubStringHardware) {
        if (renderer.find(rule.text) != renderer.npos)
            return rule.hardware;
    }
    return Hardware::UNKNOWN;
}

// A negative enum value turns into a huge index through the cast in the callers, so this one
// comparison catches both ends.
std::string_view NameAt(std::span<const std::string_view> names, size_t index) {
    return index < names.size() ? names[index] : "OutOfRange";
}

} // namespace

glVendors_t DetectGLVendors(std::string_view vendor, std::string_view version, std::string_view renderer) {
    for (const VendorRow& row : vendorDriverHardware) {
        if (row.vendor == vendor)
            return row.result;
    }
    // This vendor string alone does not settle the hardware: a renderer starting with "SWR " is a
    // software rasterizer, while others count as Intel hardware under Mesa.
    if (vendor == "Intel Corporation") {
        return renderer.starts_with("SWR ") ? glVendors_t{Driver::UNKNOWN, Hardware::SOFTWARE}
                                            : glVendors_t{Driver::MESA, Hardware::INTEL};
    }
    if (vendor == "Microsoft Corporation" && renderer.starts_with("D3D12 "))
        return {Driver::MESA, Hardware::TRANSLATOR};
    for (const RendererRule& rule : rendererMesaStartStringHardware) {
        if (renderer.starts_with(rule.text))
            return {Driver::MESA, rule.hardware};
    }

    // Either sign is enough: a vendor string equal to a listed one, or the word in the version
    // string with a space on both sides.
    const bool mesa = std::count(std::begin(mesaVendors), std::end(mesaVendors), vendor) != 0 ||
                      version.find(" Mesa ") != version.npos;
    // Both drivers can report this name, so the hardware is certain and only the driver depends on
    // the Mesa test.
    if (vendor == "Intel")
        return {mesa ? Driver::MESA : Driver::INTEL, Hardware::INTEL};
    // Without a sign of Mesa the renderer string is not consulted, and the default result is
    // returned.
    return mesa ? glVendors_t{Driver::MESA, MesaHardware(renderer)} : glVendors_t{};
}

std::string_view GetGLHardwareVendorName(glHardwareVendor_t vendor) {
    return NameAt(hardwareVendorNames, static_cast<size_t>(vendor));
}

std::string_view GetGLDriverVendorName(glDriverVendor_t vendor) {
    return NameAt(driverVendorNames, static_cast<size_t>(vendor));
}
