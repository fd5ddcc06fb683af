// The main-thread call queue, driven from real worker threads.
#include "core/call_queue.h"
#include "core/exceptions.h"
#include "core/thread.h"
#include "tests/support/pump.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(CallQueue, RunsOnMainThreadAndBlocksWorkerUntilDone)
{
    const auto MainId = std::this_thread::get_id();
    std::atomic<bool> Ran{false}, WorkerReturned{false};
    std::thread::id RanOn;
    std::thread Worker([&] {
        Synchronize([&] {
            RanOn = std::this_thread::get_id();
            // The worker is still blocked while the call runs.
            EXPECT_FALSE(WorkerReturned.load());
            Ran = true;
        });
        WorkerReturned = true;
    });
    // Nothing runs until the main thread dispatches messages.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Ran.load());
    EXPECT_FALSE(WorkerReturned.load());
    ASSERT_TRUE(PumpUntil([&] { return WorkerReturned.load(); }));
    Worker.join();
    EXPECT_EQ(RanOn, MainId);
}

TEST(CallQueue, OldestFirstAcrossWorkers)
{
    std::vector<int> Order;
    std::vector<std::thread> Workers;
    std::atomic<int> Queued{0};
    for (int I = 0; I < 4; ++I) {
        Workers.emplace_back([&, I] {
            // Stagger the workers so the queue order is known.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * I));
            ++Queued;
            Synchronize([&, I] { Order.push_back(I); });
        });
    }
    // Let all four queue up before the main thread takes the list.
    while (Queued.load() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(CheckSynchronize());
    for (auto& W : Workers)
        W.join();
    EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(CheckSynchronize());
}

TEST(CallQueue, CheckSynchronizeOffMainThreadRaisesEThread)
{
    QString Message;
    unsigned Number = 0;
    std::thread Worker([&] {
        Number = CurrentThreadNumber();
        try {
            CheckSynchronize();
        } catch (const EThread& E) {
            Message = E.Message();
        }
    });
    Worker.join();
    EXPECT_EQ(Message, QString::asprintf("CheckSynchronize called from thread $%x, which is NOT "
                                         "the main thread",
                                         Number));
}

TEST(CallQueue, SynchronizeOnMainThreadRunsAtOnce)
{
    bool Ran = false;
    Synchronize([&] { Ran = true; });
    EXPECT_TRUE(Ran);
}

TEST(CallQueue, MainThreadWaitForThreadEndRunsQueuedCalls)
{
    struct TWorker : TThread
    {
        bool Ran = false;
        void Execute() override
        {
            Synchronize([this] { Ran = true; });
        }
    } Worker;
    Worker.Start();
    // Without running the queue this wait would never end: the worker waits in the hand-over.
    Worker.WaitFor();
    EXPECT_TRUE(Worker.Finished());
    EXPECT_TRUE(Worker.Ran);
}

TEST(Thread, ExceptionLeavingBodyIsKeptAsFatalException)
{
    struct TFailing : TThread
    {
        void Execute() override { throw Exception(QStringLiteral("body failed")); }
    } Worker;
    Worker.Start();
    Worker.WaitFor();
    ASSERT_TRUE(Worker.FatalException());
    EXPECT_THROW(std::rethrow_exception(Worker.FatalException()), Exception);
}
