/*
 * Holds events in a bounded first-in, first-out queue between the code that produces them and the
 * loop that takes them.
 */
#include "engine/core/event_queue.h"

#include <deque>

#include "engine/core/log.h"

namespace {

std::deque<std::unique_ptr<Sys::EventBase>> eventQueue;

} // namespace

void Com_QueueEvent(std::unique_ptr<Sys::EventBase> event) {
    // Each call adds one event at most, so testing for equality keeps the size within 1024.
    if (eventQueue.size() == Sys::MAX_QUEUED_EVENTS) {
        Log::Notice("Com_QueueEvent: overflow");
        eventQueue.pop_front();
    }
    eventQueue.push_back(std::move(event));
}

std::unique_ptr<Sys::EventBase> Com_TakeEvent() {
    if (eventQueue.empty())
        return nullptr;
    std::unique_ptr<Sys::EventBase> event = std::move(eventQueue.front());
    eventQueue.pop_front();
    return event;
}
