// The Linux watch on the port folders: inotify on /dev, /dev/serial/by-id and the per-user folder.
#include "serial/platform/port_watch.h"
#include "serial/platform/linux/folder_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace ComPlatform {

namespace {
// IN_ONLYDIR makes the kernel refuse a path that is not a folder, and the two SELF events report
// the watched folder itself being deleted or moved away.
constexpr uint32_t EntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsFolder(const QString& Path) { return QFileInfo(Path).isDir(); }
} // namespace

TFolderWatch::TFolderWatch(const QStringList& Folders) : FFolders(Folders)
{
    // The handle is non-blocking so that the read loop in TakeEvents ends on EAGAIN once the queue
    // is empty; if init fails, the handle stays negative, nothing is watched and TakeEvents
    // returns false.
    FHandle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FHandle >= 0)
        AddWatches();
}

TFolderWatch::~TFolderWatch()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

// Adding a watch that exists already gives back its descriptor, so this runs again after every
// change of the folders themselves.
void TFolderWatch::AddWatches()
{
    // Returns the descriptor, or a negative value when the watch cannot be added; callers skip
    // that folder.
    auto Watch = [this](const QString& Path) {
        int Descriptor;
        do
            Descriptor =
                ::inotify_add_watch(FHandle, QFile::encodeName(Path).constData(), EntryEvents);
        while (Descriptor < 0 && errno == EINTR);
        return Descriptor;
    };
    for (const QString& Folder : FFolders) {
        if (Folder.isEmpty())
            continue;
        if (IsFolder(Folder)) {
            // Whole marks a folder whose every entry change concerns the caller.
            if (const int Descriptor = Watch(Folder); Descriptor >= 0)
                FWatches[Descriptor].Whole = true;
            continue;
        }
        // Missing: wait for the step toward it in the nearest parent that exists.
        QFileInfo Step(Folder);
        // Climbs one parent at a time. Example: with /dev/serial missing, /dev/serial/by-id
        // becomes /dev/serial, whose parent /dev exists, so /dev is watched toward "serial". The
        // climb stops at "/" (path equals filePath) or at an empty parent of a relative path.
        while (!Step.path().isEmpty() && Step.path() != Step.filePath() && !IsFolder(Step.path()))
            Step = QFileInfo(Step.path());
        if (!IsFolder(Step.path()))
            continue;
        if (const int Descriptor = Watch(Step.path()); Descriptor >= 0) {
            TWatched& Watched = FWatches[Descriptor];
            // AddWatches runs again after folder changes, so a name is only added once.
            if (!Watched.Toward.contains(Step.fileName()))
                Watched.Toward << Step.fileName();
        }
    }
}

bool TFolderWatch::TakeEvents()
{
    if (FHandle < 0)
        return false;
    bool Concerns = false, FoldersChanged = false;
    // Aligned so the cast to inotify_event below is valid at the buffer's start.
    alignas(inotify_event) char Buffer[4096];
    for (;;) {
        const ssize_t Got = ::read(FHandle, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break; // EAGAIN: all read
        for (ssize_t At = 0; At < Got;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
            // Each record is the header followed by Event->len bytes of padded name.
            At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
            if (Event->mask & IN_Q_OVERFLOW) {
                Concerns = FoldersChanged = true; // events were lost: anything may have changed
                continue;
            }
            const auto Found = FWatches.constFind(Event->wd);
            if (Found == FWatches.constEnd())
                continue;
            // IN_IGNORED means the kernel has dropped the watch, so its entry goes; AddWatches
            // then rebuilds the watches.
            if (Event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (Event->mask & IN_IGNORED)
                    FWatches.remove(Event->wd);
                Concerns = FoldersChanged = true;
                continue;
            }
            // The name is empty for events about the watched folder itself.
            const QString Name = Event->len ? QFile::decodeName(Event->name) : QString();
            if (Found->Whole)
                Concerns = true;
            // The awaited step appeared or vanished, so the watches must move one level.
            if (Found->Toward.contains(Name))
                Concerns = FoldersChanged = true;
            if ((Event->mask & IN_ISDIR) && Found->Whole)
                FoldersChanged = true; // perhaps a step toward a missing folder (/dev/serial)
        }
    }
    // Runs once, after the queue is fully read, rather than once per event.
    if (FoldersChanged)
        AddWatches();
    return Concerns;
}

struct TPortWatch::TImpl
{
    TFolderWatch Watch;
    std::unique_ptr<QSocketNotifier> Notifier;
    explicit TImpl(const QStringList& Folders) : Watch(Folders) {}
    ~TImpl() { Notifier.reset(); } // before the descriptor it watches is closed
};

TPortWatch::TPortWatch(const QStringList& Folders, std::function<void()> Changed)
    : F(std::make_unique<TImpl>(Folders))
{
    if (F->Watch.Handle() < 0)
        return;
    F->Notifier = std::make_unique<QSocketNotifier>(F->Watch.Handle(), QSocketNotifier::Read);
    QObject::connect(F->Notifier.get(), &QSocketNotifier::activated,
                     [Impl = F.get(), Changed = std::move(Changed)] {
                         if (Impl->Watch.TakeEvents())
                             Changed();
                     });
}

TPortWatch::~TPortWatch() = default;

bool TPortWatch::Watching() const { return F->Notifier != nullptr; }

} // namespace ComPlatform
