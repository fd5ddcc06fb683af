// The event object as a Windows manual-reset event, watched by WaitForMultipleObjects.
#include "serial/platform/wait_event.h"

#include <windows.h>

TWaitEvent::TWaitEvent(bool InitialState)
    : FHandle(::CreateEventW(nullptr, TRUE, InitialState ? TRUE : FALSE, nullptr))
{
}

TWaitEvent::~TWaitEvent()
{
    if (FHandle)
        ::CloseHandle(FHandle);
}

void TWaitEvent::SetEvent() { ::SetEvent(FHandle); }

void TWaitEvent::ResetEvent() { ::ResetEvent(FHandle); }

bool TWaitEvent::IsSet() const { return ::WaitForSingleObject(FHandle, 0) == WAIT_OBJECT_0; }
