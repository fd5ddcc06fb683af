// The Windows watch on the serial ports: a message-only window registered for device interface
// arrival and removal. Qt's event loop dispatches its messages on the thread that made it, so
// nothing polls and no thread of its own is needed.
#include "serial/platform/port_watch.h"

#include <windows.h>
// After windows.h:
#include <dbt.h>

namespace ComPlatform {

namespace {
const wchar_t WindowClass[] = L"MorvelPortWatch";
} // namespace

struct TPortWatch::TImpl
{
    std::function<void()> Changed;
    HWND Window = nullptr;
    HDEVNOTIFY Notify = nullptr;

    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L)
    {
        if (Message == WM_DEVICECHANGE &&
            (W == DBT_DEVICEARRIVAL || W == DBT_DEVICEREMOVECOMPLETE ||
             W == DBT_DEVNODES_CHANGED)) {
            if (auto* Impl = reinterpret_cast<TImpl*>(::GetWindowLongPtrW(Window, GWLP_USERDATA)))
                Impl->Changed();
            return TRUE;
        }
        return ::DefWindowProcW(Window, Message, W, L);
    }
};

TPortWatch::TPortWatch(const QStringList&, std::function<void()> Changed)
    : F(std::make_unique<TImpl>())
{
    F->Changed = std::move(Changed);
    const HINSTANCE Module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = &TImpl::Procedure;
    Class.hInstance = Module;
    Class.lpszClassName = WindowClass;
    ::RegisterClassExW(&Class); // fails harmlessly when a watch registered it before
    F->Window = ::CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module,
                                  nullptr);
    if (!F->Window)
        return;
    ::SetWindowLongPtrW(F->Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(F.get()));
    // Every interface class: a COM port's driver may announce its port under another class than
    // the COM port one, and a burst is settled by the caller anyway.
    DEV_BROADCAST_DEVICEINTERFACE_W Filter{};
    Filter.dbcc_size = sizeof Filter;
    Filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    F->Notify = ::RegisterDeviceNotificationW(
        F->Window, &Filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

TPortWatch::~TPortWatch()
{
    if (F->Notify)
        ::UnregisterDeviceNotification(F->Notify);
    if (F->Window)
        ::DestroyWindow(F->Window);
}

bool TPortWatch::Watching() const { return F->Notify != nullptr; }

} // namespace ComPlatform
