#pragma once

#include <cstdint>
#include <memory>

namespace Sys {

enum class EventType : uint32_t {
    CONSOLE_KEY,
    KEY,
    CHAR,
    MOUSE,
    MOUSE_POS,
    JOYSTICK,
    CONSOLE_INPUT,
    PACKET,
    FOCUS,
};

/// Something that reached the engine from outside. The layer that produces a kind of event defines its
/// class, and the application's event loop dispatches on `type`.
class EventBase {
public:
    virtual ~EventBase() = default;

    /// The event as the class that its `type` stands for.
    template <typename Event>
    const Event& As() const {
        return static_cast<const Event&>(*this);
    }

    const EventType type;

protected:
    explicit EventBase(EventType eventType) : type(eventType) {}
};

inline constexpr size_t MAX_QUEUED_EVENTS = 1024;

} // namespace Sys

/// Adds an event to the queue; a full queue loses its oldest one, with a notice. Main thread only.
void Com_QueueEvent(std::unique_ptr<Sys::EventBase> event);

/// Takes the oldest event out of the queue; null when it is empty. Main thread only.
std::unique_ptr<Sys::EventBase> Com_TakeEvent();
