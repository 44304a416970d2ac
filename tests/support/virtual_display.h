#pragma once

#include <string>

#include "support/child_process.h"

namespace Testing {

/// An X server of its own, with one screen of 1280x720 and no window manager.
class VirtualDisplay {
public:
    static constexpr int WIDTH = 1280;
    static constexpr int HEIGHT = 720;

    /// Returns once the server takes clients. Throws when it does not start. With `boxes`, it has the fonts that an
    /// error box needs to open and wait for a click.
    explicit VirtualDisplay(bool boxes = false);
    ~VirtualDisplay();

    /// The value for DISPLAY, such as ":3".
    const std::string& Name() const { return name_; }

    /// What makes a program draw here, in software.
    EnvironmentChanges Environment() const;

private:
    ChildProcess server_;
    std::string name_;
};

/// The display of this test process. The first call starts it and points the process's environment at it.
const VirtualDisplay& UseVirtualDisplay();

} // namespace Testing
