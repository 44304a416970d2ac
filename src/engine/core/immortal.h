#pragma once

/// The one object of type T, built on first use and never destroyed. Static objects reach the registries
/// from their constructors and destructors in no known order, and threads may log while the process exits.
template <typename T>
T& Immortal() {
    static T* const object = new T;
    return *object;
}
