/*
 * Runs calls made by worker threads on the main thread. Synchronize queues an entry on the
 * worker's stack, wakes the main thread through the hook and blocks until CheckSynchronize, on the
 * main thread, has made the call and set the entry's event. An exception raised by the call is
 * rethrown in the worker. WaitWithSynchronize lets the main thread wait for a condition while it
 * goes on serving such calls.
 */
#include "core/call_queue.h"

#include "core/event.h"
#include "core/exceptions.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

struct TSyncEntry
{
    const TThreadMethod* Method;
    TEvent Completed;                // manual reset, created not signalled
    std::exception_ptr RaisedObject; // what the call raised, handed back to the worker
};

struct TCallQueue
{
    std::mutex Lock;                  // the queue lock
    std::condition_variable SyncCond; // main-thread waits watch the sync event through this
    bool SyncEvent = false;
    std::deque<TSyncEntry*> List;
    std::function<void()> WakeMainThread;
};

TCallQueue& Queue()
{
    static TCallQueue Instance;
    return Instance;
}

// Set during static initialisation; SetMainThread names another thread.
std::thread::id MainThreadId = std::this_thread::get_id();

} // namespace

void SetMainThread() { MainThreadId = std::this_thread::get_id(); }

bool IsMainThread() { return std::this_thread::get_id() == MainThreadId; }

unsigned CurrentThreadNumber() { return static_cast<unsigned>(gettid()); }

void SetWakeMainThread(std::function<void()> Hook)
{
    std::lock_guard Guard(Queue().Lock);
    Queue().WakeMainThread = std::move(Hook);
}

void Synchronize(const TThreadMethod& Method)
{
    if (IsMainThread()) {
        Method();
        return;
    }
    // The entry lives on the worker's stack and stays valid because the worker blocks until
    // Completed is set.
    TSyncEntry Entry{&Method, TEvent(false), nullptr};
    auto& Q = Queue();
    {
        std::lock_guard Guard(Q.Lock);
        Q.List.push_back(&Entry);
        Q.SyncEvent = true;
        // The hook runs under the queue lock, so it must not call back into this queue.
        if (Q.WakeMainThread)
            Q.WakeMainThread();
        Q.SyncCond.notify_all();
    }
    Entry.Completed.WaitFor();
    if (Entry.RaisedObject)
        std::rethrow_exception(Entry.RaisedObject);
}

bool CheckSynchronize()
{
    if (!IsMainThread())
        throw EThread(QString::asprintf(
            "CheckSynchronize called from thread $%x, which is NOT the main thread",
            CurrentThreadNumber()));
    auto& Q = Queue();
    std::deque<TSyncEntry*> Taken;
    {
        std::lock_guard Guard(Q.Lock);
        Q.SyncEvent = false;
        // The calls run outside the lock, so workers can queue new entries meanwhile; those wait
        // for the next round.
        Taken.swap(Q.List);
    }
    for (TSyncEntry* Entry : Taken) {
        try {
            (*Entry->Method)();
        } catch (...) {
            Entry->RaisedObject = std::current_exception();
        }
        // The worker owns the entry and may leave as soon as this is set: touch it no more.
        Entry->Completed.SetEvent();
    }
    return !Taken.empty();
}

void WaitWithSynchronize(const std::function<bool()>& Done)
{
    auto& Q = Queue();
    for (;;) {
        bool RunQueue;
        {
            std::unique_lock Guard(Q.Lock);
            // Wakes on a queued call or on Done, or after one second to check Done again. Done is
            // evaluated under the queue lock, and SignalSyncWaiters wakes the wait early.
            Q.SyncCond.wait_for(Guard, std::chrono::seconds(1),
                                [&] { return Q.SyncEvent || Done(); });
            RunQueue = Q.SyncEvent;
        }
        // Queued calls are served before Done is trusted, so a worker is never left blocked when
        // the wait ends.
        if (RunQueue)
            CheckSynchronize();
        else if (Done())
            return;
    }
}

void SignalSyncWaiters()
{
    auto& Q = Queue();
    std::lock_guard Guard(Q.Lock);
    Q.SyncCond.notify_all();
}
