// The state file and the command line of the simulator.
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {
using namespace std::string_literals;

std::string TempPath(const char* Name)
{
    // The process id keeps concurrent test runs from sharing a file.
    return ::testing::TempDir() + "/" + Name + "-" + std::to_string(::getpid());
}
} // namespace

TEST(SimState, EscapesRoundTripEveryByte)
{
    std::string All;
    for (int B = 0; B < 256; ++B)
        All += static_cast<char>(B);
    // Every byte from 0 to 255 escapes to printable ASCII only and unescapes back to the same 256
    // bytes.
    const std::string Text = EscapeValue(All);
    for (const char C : Text)
        EXPECT_TRUE(C >= 0x20 && C <= 0x7E) << int(C);
    EXPECT_EQ(UnescapeValue(Text), All);
    // Blanks at the ends are written as \x20 while inner ones stay, and a backslash is doubled.
    EXPECT_EQ(EscapeValue(" a b "), "\\x20a b\\x20"); // edge blanks survive editors
    EXPECT_EQ(EscapeValue("a\\b"), "a\\\\b");
    EXPECT_EQ(UnescapeValue("\\r\\n\\t\\0\\x41"), "\r\n\t\0A"s);
    // A lone backslash, a short or non-hex \x and an unknown escape letter are each refused.
    for (const char* Bad : {"\\", "\\x4", "\\xg0", "\\q"})
        EXPECT_THROW(UnescapeValue(Bad), ESimError) << Bad;
}

TEST(SimState, TheStateIsTheConfigurationFileAndKeepsEveryByte)
{
    TRelayConfig Config = DefaultRelayConfig();
    Config.Value(1) = "\x00\x01\t\xff\\ end "s;
    Config.Value(55) = "status"; // longer than its field: the box holds it whole all the same
    Config.Value(26) = "+98912";
    Config.Value(33) = "13";
    Config.Value(56) = "0";
    const std::string Path = TempPath("state");
    SaveRelayState(Path, Config);
    // Saving and loading again must give the same configuration, byte for byte.
    EXPECT_EQ(LoadRelayState(Path), Config);
    std::ifstream File(Path);
    std::stringstream Text;
    Text << File.rdbuf();
    // As a read of the box gives it: the user's telephone number, masks as their boxes.
    for (const char* Line : {"\nrelay.1.on = \"\\u0000\\u0001\\t\\u00FF\\\\ end \"\n",
                             "\ntelephone.2.number = \"0912\"\n", "\ntelephone.1.incoming = true\n",
                             "\ntelephone.2.incoming = false\n", "\nfeedback = false\n"})
        EXPECT_NE(Text.str().find(Line), std::string::npos) << Line << Text.str();
    std::remove(Path.c_str());
    EXPECT_EQ(LoadRelayState(Path), DefaultRelayConfig()); // a first run has no file yet
    // What is there but no state file is refused, not read for ever nor taken as empty.
    for (const std::string& Odd : {::testing::TempDir(), std::string("/dev/zero")})
        EXPECT_THROW(LoadRelayState(Odd), ESimError) << Odd;
}

TEST(SimState, ItemsLeftOutKeepDefaultsAndBadValuesNameTheirPlace)
{
    // Comments, CR LF endings and the [relay.5] table are accepted. Items not named keep their
    // defaults, and relay.1.off is item 2.
    const TRelayConfig Config =
        ParseRelayState("# comment\r\nrelay.1.off = \"two\"\r\n[relay.5]\nstate = true\n");
    EXPECT_EQ(Config.Value(2), "two");
    // Item 58 defaults to "16".
    EXPECT_EQ(Config.Value(58), "16");
    EXPECT_EQ(Config.Value(1), "rel1=on");
    EXPECT_EQ(Config.Value(25), "+989xxxxxxxxx");

    // Refused: a number where a text is due, a CR inside a text, relay 13, an unknown key, a key
    // given twice, a flag given as a number or a text, a code point above 0xFF, and a missing
    // value.
    for (const char* Bad : {"relay.1.on = 5", "relay.1.on = \"a\\rb\"", "relay.13.on = \"x\"",
                            "x = 1", "relay.1.on = \"a\"\nrelay.1.on = \"b\"", "feedback = 1",
                            "feedback = \"1\"", "relay.1.on = \"\\u0100\"", "relay.1.on ="})
        EXPECT_THROW(ParseRelayState(Bad), ESimError) << Bad;
    try {
        ParseRelayState("# ok\nrelay.1.on = \"fine\"\nfeedback = \"yes\"\n", "box.toml");
        FAIL();
    } catch (const ESimError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "box.toml:3:12: feedback is a text; expected true or false");
    }

    // What would make the TOML parser recurse out of its stack is refused at its place first;
    // brackets and dots inside texts and comments are characters, not nesting.
    std::string Dotted = "# [[[[ a.b.c\n";
    // 35000 repeats of "a."; the brackets and dots in the comment line above must not count.
    for (int I = 0; I < 35000; ++I)
        Dotted += "a.";
    const std::vector<std::pair<std::string, std::string>> Deep = {
        {Dotted + "a = 1\n", "box.toml:2:128: a key of more than 64 dotted parts"},
        {"relay.1.on = " + std::string(70000, '[') + "\n",
         "box.toml:1:78: arrays or tables nested more than 64 deep"},
        {"relay.1.on = "
         "{a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={"
         "a={a={a="
         "{a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={a={"
         "a={a={a={a=",
         "box.toml:1:206: arrays or tables nested more than 64 deep"}};
    for (const auto& [Text, Expected] : Deep) {
        try {
            ParseRelayState(Text, "box.toml");
            ADD_FAILURE() << Expected;
        } catch (const ESimError& Error) {
            // Only the prefix is compared, so the message may go on after it.
            EXPECT_EQ(std::string(Error.what()).substr(0, Expected.size()), Expected);
        }
    }
    const std::string Brackets(200, '[');
    const std::string Dots(200, '.');
    // Brackets and dots inside a basic string with an escaped quote, in a comment, in a literal
    // string and in a multi-line string are plain text; the multi-line string ends in four quotes,
    // and the first of them belongs to the text.
    const TRelayConfig Texts =
        ParseRelayState("relay.1.on = \"" + Brackets + Dots + "\\\"" + Brackets + "\" # " +
                        Brackets + "\nrelay.1.off = '" + Dots +
                        "'\n"
                        "relay.2.on = \"\"\"" +
                        Brackets + "\"\"\"\"\n");
    EXPECT_EQ(Texts.Value(1), Brackets + Dots + "\"" + Brackets);
    EXPECT_EQ(Texts.Value(2), Dots);
    // relay.2.on is item 3.
    EXPECT_EQ(Texts.Value(3), Brackets + "\"");
}

TEST(SimOptions, ParsesEveryOption)
{
    // Options come both as "--option value" and as "--option=value"; the value of --bad-line is
    // unescaped, so \x0d becomes CR.
    const auto Line = ParseSimCommandLine({"--dir",
                                           "/d",
                                           "--name=port7",
                                           "--state",
                                           "s",
                                           "--log",
                                           "l",
                                           "--quiet",
                                           "--paced",
                                           "--print-port",
                                           "--no-answer",
                                           "--late-answer",
                                           "1500",
                                           "--cr-before-answer",
                                           "--bad-line",
                                           "34=abc",
                                           "--bad-line=1=\\x0d",
                                           "--hangup-after",
                                           "100",
                                           "--export-timeout",
                                           "0"});
    EXPECT_EQ(Line.Dir, "/d");
    EXPECT_EQ(Line.Name, "port7");
    EXPECT_EQ(Line.StateFile, "s");
    EXPECT_EQ(Line.LogFile, "l");
    EXPECT_TRUE(Line.Quiet && Line.Paced && Line.PrintPort && Line.Sim.NoAnswer &&
                Line.Sim.CrBeforeAnswer);
    // --late-answer is given in milliseconds and stored in microseconds.
    EXPECT_EQ(Line.Sim.LateAnswerUs, 1'500'000);
    EXPECT_EQ(Line.Sim.BadLines.at(34), "abc");
    EXPECT_EQ(Line.Sim.BadLines.at(1), "\r");
    EXPECT_EQ(Line.Sim.HangupAfter, 100);
    EXPECT_EQ(Line.Sim.ExportTimeoutUs, 0);

    // Values are bytes, passed on exactly even where they are no UTF-8.
    EXPECT_EQ(ParseSimCommandLine({"--state", "s\xE9", "--bad-line=2=\xFF"}).StateFile, "s\xE9");
    EXPECT_EQ(ParseSimCommandLine({"--bad-line=2=\xFF"}).Sim.BadLines.at(2), "\xFF");

    const auto Plain = ParseSimCommandLine({});
    EXPECT_EQ(Plain.Name, "relay-sim");
    // Without options the name is relay-sim, the folder is the default port folder, and no hangup
    // is set.
    EXPECT_EQ(Plain.Dir, DefaultPortFolder());
    EXPECT_FALSE(Plain.Sim.HangupAfter);
}

TEST(SimOptions, RejectsWhatItCannotUse)
{
    // Refused: an unknown option, a missing, negative or suffixed number, lines outside 1 to 59, a
    // bad-line value without "=", a name with a slash or "..", a value on a flag option, an empty
    // count, the "--" separator and a bare argument.
    for (const std::vector<std::string>& Bad :
         std::vector<std::vector<std::string>>{{"--bogus"},
                                               {"--late-answer"},
                                               {"--late-answer", "-5"},
                                               {"--late-answer", "1s"},
                                               {"--bad-line", "60=x"},
                                               {"--bad-line", "0=x"},
                                               {"--bad-line", "abc"},
                                               {"--name", "a/b"},
                                               {"--name", ".."},
                                               {"--quiet=1"},
                                               {"--hangup-after", ""},
                                               {"--", "--quiet"},
                                               {"extra"}})
        EXPECT_THROW(ParseSimCommandLine(Bad), ESimError) << Bad[0];
}

TEST(SimOptions, DefaultFolderFollowsTheRuntimeDirectory)
{
    const char* Saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied first, since setenv may replace the string that getenv pointed to.
    const std::string Keep = Saved ? Saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(DefaultPortFolder(), "/run/user/4242/serial");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the folder is per user, under /tmp.
    EXPECT_EQ(DefaultPortFolder(), "/tmp/serial-" + std::to_string(::getuid()));
    // The variable is put back only if it was set; if it was unset at the start, it stays unset.
    if (Saved)
        ::setenv("XDG_RUNTIME_DIR", Keep.c_str(), 1);
}
