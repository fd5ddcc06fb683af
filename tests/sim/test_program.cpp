// The real relay-sim over its pseudo-terminal, reached with plain POSIX calls as the tool would.
#include "sim/relay_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// The test binaries sit in build/tests, the simulator in build.
std::string SimPath()
{
    // MORVEL_BUILD_DIR, when set, names the folder holding relay-sim and takes precedence over the
    // path of the running test binary.
    if (const char* Build = std::getenv("MORVEL_BUILD_DIR"))
        return std::string(Build) + "/relay-sim";
    char Self[4096] = {};
    // /proc/self/exe links to the running test binary; readlink adds no terminator, so Length
    // bounds the string and one byte of the buffer stays spare.
    const ssize_t Length = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
    std::string Path(Self, Length > 0 ? static_cast<size_t>(Length) : 0);
    // Cuts off the file name: for /w/build/tests/test_sim the path becomes /w/build/tests, and the
    // result is /w/build/tests/../relay-sim.
    Path.resize(Path.rfind('/') == std::string::npos ? 0 : Path.rfind('/'));
    return Path + "/../relay-sim";
}

// Starts relay-sim as a child in a fresh folder under /tmp and waits for the port it prints; a
// test can reap the child with WaitExit, and the destructor kills whatever is still running and
// removes the folder.
class TSimProcess
{
public:
    explicit TSimProcess(std::vector<std::string> Options)
    {
        char Template[] = "/tmp/relay-sim-test-XXXXXX";
        // Dir holds the port folder "serial" and, in the first test, a FIFO; the destructor
        // removes it whole.
        Dir = ::mkdtemp(Template);
        // The fixed options go in front of the caller's, so argv[0] is the simulator's path.
        Options.insert(Options.begin(),
                       {SimPath(), "--print-port", "--quiet", "--dir", Dir + "/serial"});
        int Out[2];
        if (::pipe(Out) != 0)
            throw std::runtime_error("pipe");
        Pid = ::fork();
        // In the child the pipe's write end becomes stdout, so the two lines printed for
        // --print-port reach the parent; 127 is the exit status when execv fails.
        if (Pid == 0) {
            ::dup2(Out[1], 1);
            std::vector<char*> Argv;
            for (std::string& O : Options)
                Argv.push_back(O.data());
            Argv.push_back(nullptr);
            ::execv(Argv[0], Argv.data());
            ::_exit(127);
        }
        ::close(Out[1]);
        // Readiness is the two printed lines: the link and the pts.
        std::string Text;
        // Waits up to 5 s for two lines. A child that exits before printing closes its end, read
        // returns 0 and the loop ends with Link left empty, which the FIFO case checks.
        const auto Until = Clock::now() + std::chrono::seconds(5);
        while (std::count(Text.begin(), Text.end(), '\n') < 2 && Clock::now() < Until) {
            pollfd P{Out[0], POLLIN, 0};
            if (::poll(&P, 1, 100) > 0) {
                char Buffer[512];
                const ssize_t N = ::read(Out[0], Buffer, sizeof Buffer);
                if (N <= 0)
                    break;
                Text.append(Buffer, static_cast<size_t>(N));
            }
        }
        ::close(Out[0]);
        const size_t Newline = Text.find('\n');
        if (Newline != std::string::npos) {
            Link = Text.substr(0, Newline);
            // If the second newline has not come, find gives npos and substr takes the rest of the
            // text.
            Pts = Text.substr(Newline + 1, Text.find('\n', Newline + 1) - Newline - 1);
        }
    }

    // A child already reaped by WaitExit has Pid -1 and is left alone; otherwise SIGKILL and
    // waitpid leave no zombie. The error_code overload keeps remove_all from throwing out of the
    // destructor.
    ~TSimProcess()
    {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    // The exit status once it ended within the time, or -1.
    int WaitExit(int TimeoutMs)
    {
        const auto Until = Clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (Clock::now() < Until) {
            int Status = 0;
            if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
                Pid = -1;
                // A child ended by a signal reports 128 plus its number, so SIGKILL gives 137,
                // apart from the statuses 0 and 1 the tests expect. Pid -1 keeps the destructor
                // from signalling a reaped process id.
                return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
            }
            ::usleep(5000);
        }
        // -1 means still running; the destructor then kills it.
        return -1;
    }

    std::string Dir, Link, Pts;
    pid_t Pid = -1;
};

int OpenRaw(const std::string& Path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Raw mode
    // turns off echo, line buffering and CR/LF translation, so 0x0D and 0x0A pass unchanged both
    // ways.
    const int Fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY);
    if (Fd >= 0) {
        termios Line{};
        ::tcgetattr(Fd, &Line);
        ::cfmakeraw(&Line);
        ::tcsetattr(Fd, TCSANOW, &Line);
    }
    return Fd;
}

void Send(int Fd, const std::string& Bytes)
{
    // A failing ASSERT here returns only from Send, not from the calling test.
    ASSERT_EQ(::write(Fd, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
}

// Reads until Count bytes have come or the time is up.
std::string ReadBytes(int Fd, size_t Count, int TimeoutMs,
                      std::vector<Clock::time_point>* Times = nullptr)
{
    std::string Got;
    const auto Until = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    // Polls in 20 ms slices. One read can take up to 1024 bytes, so more than Count may come back,
    // and each read that delivered data adds one time to Times. End of file or a read error stops
    // early with what has come.
    while (Got.size() < Count && Clock::now() < Until) {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 20) > 0) {
            char Buffer[1024];
            const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
            if (N <= 0)
                break;
            Got.append(Buffer, static_cast<size_t>(N));
            if (Times)
                Times->push_back(Clock::now());
        }
    }
    return Got;
}

bool Exists(const std::string& Path)
{
    struct stat Info;
    // lstat, not stat, so a link whose pts has gone still counts as present.
    return ::lstat(Path.c_str(), &Info) == 0;
}
} // namespace

TEST(SimProgram, AnswersOverThePtyAcrossOpenCloseCyclesAndUnregistersOnSigterm)
{
    TSimProcess Sim({});
    ASSERT_FALSE(Sim.Link.empty());
    // The default port name is relay-sim, inside the --dir folder.
    EXPECT_EQ(Sim.Link, Sim.Dir + "/serial/relay-sim");
    struct stat Folder;
    ASSERT_EQ(::stat((Sim.Dir + "/serial").c_str(), &Folder), 0);
    // The simulator makes its port folder private to its owner.
    EXPECT_EQ(Folder.st_mode & 0777, 0700u);
    char Target[256] = {};
    ASSERT_GT(::readlink(Sim.Link.c_str(), Target, sizeof Target - 1), 0);
    EXPECT_EQ(std::string(Target), Sim.Pts);

    // Three open and close cycles check that the port keeps answering after a client has closed
    // it.
    for (int Round = 0; Round < 3; ++Round) {
        const int Fd = OpenRaw(Sim.Link);
        ASSERT_GE(Fd, 0);
        // The connect request; its answer is the single byte "1".
        Send(Fd, "\x19\x18");
        EXPECT_EQ(ReadBytes(Fd, 1, 1000), "1") << Round;
        ::close(Fd);
        ::usleep(20000); // nobody holds the port now; the simulator must neither die nor spin
    }
    ::kill(Sim.Pid, SIGTERM);
    // SIGTERM is expected to end it with status 0 and to remove the link.
    EXPECT_EQ(Sim.WaitExit(2000), 0);
    EXPECT_FALSE(Exists(Sim.Link));

    // A log on a FIFO that no program reads ends the start at once instead of holding it
    // where no signal reached it.
    const std::string Fifo = Sim.Dir + "/log";
    // The FIFO has no reader. The simulator is expected to exit with 1 within 2 s, before printing
    // any port line, so Link stays empty.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    TSimProcess Logged({"--log", Fifo});
    EXPECT_EQ(Logged.WaitExit(2000), 1);
    EXPECT_TRUE(Logged.Link.empty());
}

TEST(SimProgram, RefusesAPortFolderOthersMayWriteTo)
{
    // The fallback folder in /tmp made writable for everyone: a port there could be planted.
    char Template[] = "/tmp/relay-sim-shared-XXXXXX";
    const std::string Shared = ::mkdtemp(Template);
    // Mode 01777 is the sticky, world-writable mode of /tmp itself.
    ASSERT_EQ(::chmod(Shared.c_str(), 01777), 0);
    const std::string Folder = Shared + "/serial-1";
    ASSERT_EQ(::mkdir(Folder.c_str(), 0700), 0);
    // chmod after mkdir, since the umask may clear bits of the mode given to mkdir.
    ASSERT_EQ(::chmod(Folder.c_str(), 0777), 0);
    TSimProcess Sim({"--dir", Folder});
    // Status 1 and no link: the simulator refused the folder.
    EXPECT_EQ(Sim.WaitExit(5000), 1);
    EXPECT_FALSE(Exists(Folder + "/relay-sim"));
    // The same folder in a private place: still anyone's to write to.
    ASSERT_EQ(::chmod(Shared.c_str(), 0711), 0);
    TSimProcess Private({"--dir", Folder});
    EXPECT_EQ(Private.WaitExit(5000), 1);
    EXPECT_FALSE(Exists(Folder + "/relay-sim"));
    std::error_code Ignored;
    std::filesystem::remove_all(Shared, Ignored);
}

TEST(SimProgram, LateAnswerComesLate)
{
    // --late-answer takes milliseconds, so the answer is due 300 ms after the request.
    TSimProcess Sim({"--late-answer", "300"});
    const int Fd = OpenRaw(Sim.Link);
    ASSERT_GE(Fd, 0);
    Send(Fd, "\x19\x18");
    // 150 ms is half of the 300 ms delay, so nothing may have come yet.
    EXPECT_EQ(ReadBytes(Fd, 1, 150), ""); // not yet
    // Asking for 2 bytes makes the read last the full 600 ms, so it also checks that no byte
    // follows the "1".
    EXPECT_EQ(ReadBytes(Fd, 2, 600), "1");
    ::close(Fd);
}

TEST(SimProgram, ExportIsStoredLoggedAndSavedToTheState)
{
    char Template[] = "/tmp/relay-sim-state-XXXXXX";
    const std::string Work = ::mkdtemp(Template);
    const std::string State = Work + "/state", Log = Work + "/log";
    {
        std::ofstream(State) << "relay.1.on = \"from the file\"\n";
        TSimProcess Sim({"--state", State, "--log", Log});
        const int Fd = OpenRaw(Sim.Link);
        ASSERT_GE(Fd, 0);
        Send(Fd, "\x19\x1a");
        const std::string Lines = ReadBytes(Fd, 558 - 7 + 13, 2000);
        EXPECT_EQ(Lines.size(), 558u - 7 + 13);
        EXPECT_EQ(Lines.substr(0, 18), "from the file\r\nrel");

        std::string Export = "\x19\x1b";
        // Builds an export of all 59 records. Mask and flag lines carry the raw byte 0x0D and
        // every other line the text "t" and its number; each record ends with 0x0D, and one more
        // 0x0D closes the export.
        for (int Line = 1; Line <= 59; ++Line) {
            const TItemDef& Def = *FindItem(Line);
            Export += IsMaskKind(Def.Kind) || Def.Kind == TItemKind::Flag
                          ? std::string(1, '\x0d')
                          : "t" + std::to_string(Line);
            Export += '\r';
        }
        Export += '\r';
        // The whole export goes in one write, without gaps between records; the pause after it
        // lets the simulator finish the export before the next read request.
        Send(Fd, Export);
        ::usleep(200000);
        Send(Fd, "\x19\x1a");
        const std::string Back = ReadBytes(Fd, 20, 2000);
        // Only the first two lines are compared; 20 bytes is enough for them.
        EXPECT_EQ(Back.substr(0, 8), "t1\r\nt2\r\n");
        ::close(Fd);
        ::kill(Sim.Pid, SIGINT);
        // SIGINT, like SIGTERM, ends the run with status 0 and removes the link; the state file is
        // read only once this block has closed.
        EXPECT_EQ(Sim.WaitExit(2000), 0);
        EXPECT_FALSE(Exists(Sim.Link));
    }
    const TRelayConfig Saved = LoadRelayState(State);
    EXPECT_EQ(Saved.Value(1), "t1");
    EXPECT_EQ(Saved.Value(33), "13");
    EXPECT_EQ(Saved.Value(56), "1");
    std::ifstream File(Log);
    std::stringstream Text;
    Text << File.rdbuf();
    EXPECT_NE(Text.str().find(" request set 19 1b\n"), std::string::npos) << Text.str();
    EXPECT_NE(Text.str().find(" record 33 0d 0d\n"), std::string::npos);
    EXPECT_NE(Text.str().find(" stored\n"), std::string::npos);
    std::error_code Ignored;
    std::filesystem::remove_all(Work, Ignored);
}

TEST(SimProgram, HangupMakesTheNextWriteFailAndRemovesTheLink)
{
    // --hangup-after counts export data bytes, so the four bytes "rel1" end the session.
    TSimProcess Sim({"--hangup-after", "4"});
    const int Fd = OpenRaw(Sim.Link);
    ASSERT_GE(Fd, 0);
    Send(Fd, "\x19\x1b");
    Send(Fd, "rel1");
    EXPECT_EQ(Sim.WaitExit(2000), 0);
    EXPECT_FALSE(Exists(Sim.Link));
    // With the simulator gone, a write to the pts fails.
    EXPECT_EQ(::write(Fd, "=on\r", 4), -1);
    ::close(Fd);
}

TEST(SimProgram, PacedOutputTakesTheByteTimeOf9600Baud)
{
    TSimProcess Sim({"--paced"});
    const int Fd = OpenRaw(Sim.Link);
    ASSERT_GE(Fd, 0);
    Send(Fd, "\x19\x1a");
    std::vector<Clock::time_point> Times;
    const auto Start = Clock::now();
    // At 9600 baud with 10 bits a byte, each byte takes about 1.0416 ms. The last read must come
    // later than 557 byte times, less 5 ms of slack.
    const std::string Lines = ReadBytes(Fd, 558, 3000, &Times);
    ASSERT_EQ(Lines.size(), 558u);
    const double Ms = std::chrono::duration<double, std::milli>(Times.back() - Start).count();
    EXPECT_GT(Ms, 557 * 1.0416 - 5) << Ms;
    EXPECT_GT(Times.size(), 100u); // it trickles in, it does not come in one burst
    ::close(Fd);
}
