// A manual-reset event object that the serial waits can watch next to the device. The platform's
// own: implemented in serial/platform/<os>/wait_event.cpp, its handle what the platform's waits
// watch.
#pragma once

// What the platform's waits watch: an eventfd on Linux, an event object on Windows.
#ifdef _WIN32
using TWaitHandle = void*;
inline constexpr TWaitHandle NoWaitHandle = nullptr;
#else
using TWaitHandle = int;
inline constexpr TWaitHandle NoWaitHandle = -1;
#endif

class TWaitEvent
{
public:
    explicit TWaitEvent(bool InitialState = false);
    ~TWaitEvent();
    TWaitEvent(const TWaitEvent&) = delete;
    TWaitEvent& operator=(const TWaitEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    // What reads as ready (Linux) or signalled (Windows) while the event is set.
    TWaitHandle Handle() const { return FHandle; }

private:
    TWaitHandle FHandle;
};
