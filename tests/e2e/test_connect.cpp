// Connect and disconnect, through the real dialog, against the simulator.
#include "device/link_control.h"
#include "tests/support/e2e_support.h"
#include "ui/speed_button.h"

#include "tests/support/pty_pair.h"

#include <QFileInfo>
#include <QFrame>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The first part of the box shown when the handshake finds no box; each fault case expects it,
// then a newline and a sentence naming the port.
const QString NotDetected = QString::fromUtf8("Device Not Detected! Please change com Port!\n(عدم "
                                              "شناسایی دستگاه لطفا پورت دیگری انتخاب کنید)");
}

// Against a simulator that answers, Connect raises no box and hides the dialog (Form1).
// sSpeedButton2 turns into DisConnect with image 3, and sSpeedButton3 and sSpeedButton6 become
// usable.
TEST_F(TE2E, ConnectSucceedsAndSwitchesTheWindow)
{
    TSimProcess Sim(Runtime());
    ASSERT_TRUE(Sim.Started()) << Sim.Printed().toStdString();
    TBoxWatcher Boxes;
    ConnectThroughDialog(Sim.LinkPath());
    EXPECT_TRUE(Boxes.Seen().empty());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(ConnectCaption(), "DisConnect");
    EXPECT_EQ(Find<TSpeedButton>(Form4, "sSpeedButton2")->ImageIndex(), 3);
    EXPECT_FALSE(Find(Form4, "sPanel2")->isVisible());
    EXPECT_TRUE(Find(Form4, "sPanel1")->isEnabled());
    EXPECT_TRUE(Find(Form4, "sSpeedButton3")->isEnabled());
    EXPECT_TRUE(Find(Form4, "sSpeedButton6")->isEnabled());
    EXPECT_EQ(Form4->Link().SelectedPort(), Sim.LinkPath());
    // The title names the port, first; not once the link is gone.
    const QString Program = "Morvel SMS Controller         " + QString(MakerWebAddress);
    // While connected, the title is the port's file name, an en dash, then the program name.
    EXPECT_EQ(Form4->windowTitle(),
              QFileInfo(Sim.LinkPath()).fileName() + QString::fromUtf8(" \u2013 ") + Program);
    EXPECT_EQ(Find(Form4, "sSpeedButton2")->toolTip(),
              "DisConnect from " + QFileInfo(Sim.LinkPath()).fileName() + " (Ctrl+L)");

    // DisConnect keeps the pages and the chosen port; Import and Export go.
    Click(Form4, "sSpeedButton2");
    EXPECT_EQ(Form4->windowTitle(), Program);
    EXPECT_EQ(Find(Form4, "sSpeedButton2")->toolTip(), "Connect (Ctrl+L)");
    EXPECT_EQ(ConnectCaption(), "Connect");
    EXPECT_EQ(Find<TSpeedButton>(Form4, "sSpeedButton2")->ImageIndex(), 2);
    EXPECT_FALSE(Find(Form4, "sSpeedButton3")->isEnabled());
    EXPECT_FALSE(Find(Form4, "sSpeedButton6")->isEnabled());
    EXPECT_TRUE(Find(Form4, "sPanel1")->isEnabled());
    EXPECT_FALSE(Find(Form4, "sPanel2")->isVisible());

    // Connect again: no dialog, same port.
    Click(Form4, "sSpeedButton2");
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(ConnectCaption(), "DisConnect");
    EXPECT_TRUE(Boxes.Seen().empty());
}

TEST_F(TE2E, NoAnswerLateAnswerAndAnswerAfterACarriageReturnAreNotDetected)
{
    // Each list becomes the simulator's arguments: no answer, an answer after 1500 ms, or a
    // carriage return sent ahead of the answer. All three must end as not detected.
    for (const QStringList& Fault :
         {QStringList{"--no-answer"}, QStringList{"--late-answer", "1500"},
          QStringList{"--cr-before-answer"}}) {
        SCOPED_TRACE(Fault.join(' ').toStdString());
        TSimProcess Sim(Runtime(), Fault);
        ASSERT_TRUE(Sim.Started());
        TBoxWatcher Boxes;
        ConnectThroughDialog(Sim.LinkPath());
        ASSERT_EQ(Boxes.Seen().size(), 1u);
        EXPECT_EQ(Boxes.Seen()[0].Text, NotDetected + "\n" + Sim.LinkPath() +
                                            ": no box answered; check the box's power and cable.");
        EXPECT_EQ(Boxes.Seen()[0].ObjectName, "NoticeBox");
        EXPECT_EQ(ConnectCaption(), "Connect");
        // A failed detection clears the chosen port, so the next click opens the dialog instead of
        // retrying.
        EXPECT_TRUE(Form4->Link().SelectedPort().isEmpty());
        EXPECT_FALSE(Find(Form4, "sPanel1")->isEnabled());
        // The next Connect shows the dialog again.
        Click(Form4, "sSpeedButton2");
        EXPECT_TRUE(Form1->isVisible());
        Form1->hide();
        Sim.Stop();
    }
}

TEST_F(TE2E, APortThatCannotBeOpenedSaysWhyAndTheNextConnectOffersTheDialog)
{
    // A dangling registration is left out of the list, so name the port directly.
    Form4->Link().SetSelectedPort(Runtime() + "/no-such-port");
    TBoxWatcher Boxes;
    Click(Form4, "sSpeedButton2");
    ASSERT_EQ(Boxes.Seen().size(), 1u);
    EXPECT_EQ(Boxes.Seen()[0].ObjectName, "ErrorBox");
    // Error 2 is the system's code for a missing file. The port is then forgotten, so the second
    // click shows the dialog and adds no box.
    EXPECT_EQ(Boxes.Seen()[0].Text,
              "Unable to open com port (Error: 2)\n" + Runtime() +
                  "/no-such-port: no such port; check the name, or plug the adapter in.");
    EXPECT_TRUE(Form4->Link().SelectedPort().isEmpty());
    EXPECT_FALSE(Form1->isVisible());
    Click(Form4, "sSpeedButton2");
    EXPECT_EQ(Boxes.Seen().size(), 1u);
    EXPECT_TRUE(Form1->isVisible());
    Form1->hide();

    // Something that is no serial port, named directly: said in words, not by a number alone.
    QFile File(Runtime() + "/a-file");
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    // /dev/zero opens but is a character device that is no terminal, and a regular file is the
    // other case; each must be described in words at the end of the box.
    const std::pair<QString, QString> NoPorts[] = {{"/dev/zero", "a device that is no terminal"},
                                                   {File.fileName(), "a regular file"}};
    for (const auto& [Path, What] : NoPorts) {
        const size_t Before = Boxes.Seen().size();
        Form4->Link().SetSelectedPort(Path);
        Click(Form4, "sSpeedButton2");
        ASSERT_EQ(Boxes.Seen().size(), Before + 1);
        EXPECT_TRUE(Boxes.Seen().back().Text.endsWith("\n" + Path + ": not a serial port (" + What +
                                                      "); choose the port the box's cable is on."))
            << Boxes.Seen().back().Text.toStdString();
        EXPECT_EQ(ConnectCaption(), "Connect");
    }
}

namespace {
// This process as another user for a while: effective uid and gid, and supplementary groups.
// Real and saved ids stay root's, so the destructor takes root back.
class TAsUser
{
public:
    // getgroups(0, nullptr) returns the count and the second call fills the list, saving the
    // supplementary groups for the destructor. setgroups and setegid run before seteuid, because
    // they need root's effective uid.
    TAsUser(uid_t Uid, gid_t Gid, const std::vector<gid_t>& Groups)
    {
        FGroups.resize(size_t(::getgroups(0, nullptr)));
        FGroups.resize(size_t(::getgroups(int(FGroups.size()), FGroups.data())));
        FOk = ::setgroups(Groups.size(), Groups.data()) == 0 && ::setegid(Gid) == 0 &&
              ::seteuid(Uid) == 0;
    }
    // The effective uid is restored first: seteuid(0) is allowed because the real and saved uid
    // are still root, and the gid and group calls then have root again.
    ~TAsUser()
    {
        (void)!::seteuid(0);
        (void)!::setegid(0);
        (void)!::setgroups(FGroups.size(), FGroups.data());
    }
    bool Ok() const { return FOk; }

private:
    std::vector<gid_t> FGroups;
    bool FOk = false;
};
} // namespace

TEST_F(TE2E, APortThisUserMayNotOpenNamesTheGroupAndHowToJoinIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the node a group and to become a user outside it";
    const passwd* Nobody = ::getpwnam("nobody");
    const group* Dialout = ::getgrnam("dialout");
    if (!Nobody || !Dialout || Nobody->pw_gid == Dialout->gr_gid)
        GTEST_SKIP() << "needs the user nobody and the group dialout, nobody outside it";
    const uid_t User = Nobody->pw_uid;
    const gid_t Own = Nobody->pw_gid, Other = Dialout->gr_gid;
    TPtyPair Pty;
    const QByteArray Node = Pty.Path().toLocal8Bit();
    // With mode 0660 only root and the node's group may open it, so the outcome depends on the
    // groups the test gives the process.
    ASSERT_EQ(::chmod(Node.constData(), 0660), 0);
    TBoxWatcher Boxes;
    // Error 13 is permission denied; both cases share this start and the doctor hint at the end.
    const QString Box = "Unable to open com port (Error: 13)\n" + Pty.Path() + ": ";
    const QString Doctor = " (morvel-smsctl doctor checks every port.)";

    // Not in the node's group at all.
    ASSERT_EQ(::chown(Node.constData(), 0, Other), 0);
    {
        // The process keeps only nobody's own group, and dialout owns the node, so the box must
        // name dialout and the usermod command.
        TAsUser As(User, Own, {Own});
        ASSERT_TRUE(As.Ok());
        Form4->Link().SetSelectedPort(Pty.Path());
        Click(Form4, "sSpeedButton2");
    }
    ASSERT_EQ(Boxes.Seen().size(), 1u);
    EXPECT_EQ(
        Boxes.Seen()[0].Text.toStdString(),
        (Box +
         "permission refused: the port belongs to group dialout and you are not in it; join it "
         "with: sudo usermod -aG dialout $USER, then log out and back in." +
         Doctor)
            .toStdString());

    // Listed in the group (nobody's own, in the database), but this session started without it.
    ASSERT_EQ(::chown(Node.constData(), 0, Own), 0);
    {
        // The node now belongs to nobody's own group, which the database lists for that user, but
        // the process carries only dialout. The text must say the group was joined after login.
        TAsUser As(User, Other, {Other});
        ASSERT_TRUE(As.Ok());
        Form4->Link().SetSelectedPort(Pty.Path());
        Click(Form4, "sSpeedButton2");
    }
    ASSERT_EQ(Boxes.Seen().size(), 2u);
    EXPECT_EQ(Boxes.Seen()[1].Text.toStdString(),
              (Box + "you joined its group " + QString::fromLocal8Bit(::getgrgid(Own)->gr_name) +
               " after logging in, and this session does not have it yet: log out and back in." +
               Doctor)
                  .toStdString());
    EXPECT_EQ(ConnectCaption(), "Connect");
}

TEST_F(TE2E, ConnectIsIgnoredDuringTheHandshake)
{
    // The answer comes 300 ms late, so the click scheduled at 100 ms lands inside the handshake's
    // wait.
    TSimProcess Sim(Runtime(), {"--late-answer", "300"});
    ASSERT_TRUE(Sim.Started());
    int Reentered = 0;
    // A second press inside the handshake's pause must not start a second handshake.
    QTimer::singleShot(100, [&] {
        Click(Form4, "sSpeedButton2");
        ++Reentered;
    });
    ConnectThroughDialog(Sim.LinkPath());
    // A count of 1 shows the nested click returned during the wait instead of blocking or starting
    // over, and the simulator log must show a single connect request.
    EXPECT_EQ(Reentered, 1);
    EXPECT_EQ(ConnectCaption(), "DisConnect");
    // The device saw one connect request only.
    EXPECT_EQ(Sim.Count("request", "connect"), 1) << Sim.LogText().toStdString();
}
