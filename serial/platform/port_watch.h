// The platform's watch on the system's serial ports. Private to the serial layer; implemented in
// serial/platform/<os>/port_watch.cpp.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace ComPlatform {

// Calls Changed on the thread that made it, from its event loop, when serial ports may have come
// or gone. On Linux: entries added to, removed from or renamed in one of Folders (one that does
// not exist yet is waited for); on Windows: a COM port device arriving or leaving (Folders are
// not used). Never polls.
class TPortWatch
{
public:
    TPortWatch(const QStringList& Folders, std::function<void()> Changed);
    ~TPortWatch();
    TPortWatch(const TPortWatch&) = delete;
    TPortWatch& operator=(const TPortWatch&) = delete;

    // False when the system gave no watch: Changed is never called then.
    bool Watching() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> F;
};

} // namespace ComPlatform
