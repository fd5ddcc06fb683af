// The window's side of the device exchange: connect, receive, import and export. The handlers
// stay short; the exchange itself is the link control's.
#include "ui/main_form.h"

#include "app/application.h"
#include "app/boxes.h"
#include "core/exceptions.h"
#include "device/items.h"
#include "device/link_control.h"
#include "serial/cport.h"
#include "serial/port_list.h"
#include "ui/forms.h"
#include "ui/port_form.h"
#include "ui/speed_button.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QProgressBar>
#include <QScopeGuard>

namespace {
// A name from the system or from an adapter's own strings, fit for one line of the window: no
// control or direction-changing characters, no more than a line holds.
QString OneLine(const QString& Text)
{
    constexpr int Longest = 60;
    QString Line;
    for (const QChar C : Text)
        if (C.category() != QChar::Other_Control && C.category() != QChar::Other_Format)
            Line += C;
    Line = Line.simplified();
    return Line.size() > Longest ? Line.left(Longest - 3) + QStringLiteral("...") : Line;
}

// The device node behind Port when it is one of the system's own, a by-id link followed;
// empty for other ports (the simulator's link, a pseudo-terminal's link outside /dev).
QString SystemNode(const QString& Port)
{
    const QString Device = PortDeviceName(Port);
    if (!Device.startsWith(QLatin1String("/dev/")))
        return {};
    const QString Node = QFileInfo(Device).canonicalFilePath();
    return Node.startsWith(QLatin1String("/dev/")) ? Node : QString();
}

// The port as its user knows it: ttyUSB0 for /dev/ttyUSB0 or its by-id link, pts/3 for a
// pseudo-terminal, the link's name for a port elsewhere (the simulator's relay-sim).
QString ShownPortName(const QString& Port)
{
    if (const QString Node = SystemNode(Port); !Node.isEmpty())
        return OneLine(Node.mid(5));
    const QString Name = QFileInfo(PortDeviceName(Port)).fileName();
    return OneLine(Name.isEmpty() ? Port : Name);
}

// The adapter's maker and product as it tells them itself, where the system knows them.
QString AdapterName(const QString& Port)
{
    const QString Node = SystemNode(Port);
    if (Node.isEmpty() || QFileInfo(Node).path() != QLatin1String("/dev"))
        return {}; // the system knows adapters of its own nodes only
    const QString MakerLabel = QStringLiteral("Manufacturer: ");
    const QString ProductLabel = QStringLiteral("Product: ");
    QString Maker, Product;
    for (const QString& Fact : DescribeSerialPort(Node).split(u'\n')) {
        if (Fact.startsWith(MakerLabel))
            Maker = Fact.mid(MakerLabel.size()).trimmed();
        else if (Fact.startsWith(ProductLabel))
            Product = Fact.mid(ProductLabel.size()).trimmed();
    }
    if (Maker.isEmpty() || Product.startsWith(Maker, Qt::CaseInsensitive))
        return OneLine(Product);
    return OneLine(Product.isEmpty() ? Maker : Maker + u' ' + Product);
}
} // namespace

void TForm4::CreateComPort()
{
    ComPort1 = new TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    ComPort1->SetPort(QStringLiteral("COM9"));
    SetUpLinkPort(*ComPort1);
    ComPort1->SetOnRxChar([this](QObject* Sender, int Count) { ComPort1RxChar(Sender, Count); });
    ComPort1->SetOnDeviceLost([this](QObject*, int Error) { FLink->DeviceLost(Error); });
    FLink = std::make_unique<TLinkControl>(*this, *ComPort1);
}

TForm4::~TForm4()
{
    // No receive event may reach the controls while they are being destroyed.
    ComPort1->SetOnRxChar(nullptr);
    ComPort1->SetOnDeviceLost(nullptr);
    ComPort1->Close();
}

void TForm4::FormCreate(QObject*) { FLink->SetSelectedPort({}); }

void TForm4::sSpeedButton2Click(QObject*)
{
    if (!FLink->Busy())
        FLink->ConnectClick();
}

void TForm4::ConnectPort(QObject* Sender, const QString& Port)
{
    FLink->SetSelectedPort(Port);
    sSpeedButton2Click(Sender);
}

void TForm4::sSpeedButton3Click(QObject*)
{
    if (FLink->Busy())
        return;
    ShowResult({}); // said again once the last line has arrived
    FLink->ImportClick();
}

void TForm4::sSpeedButton6Click(QObject*)
{
    if (FLink->Busy())
        return;
    const QString Port = ShownPortName(FLink->ConnectedPort());
    ShowResult(QStringLiteral("Exporting %1 settings to %2...").arg(ItemCount).arg(Port));
    SetExporting(true);
    QElapsedTimer Took;
    Took.start();
    bool Done = false;
    const auto Ended = qScopeGuard([&] {
        SetExporting(false);
        // A failure says itself in its box; the line only stops claiming an export under way.
        ShowResult(Done ? QStringLiteral("%1 settings exported to %2 in %3 s")
                              .arg(ItemCount)
                              .arg(Port, QString::number(double(Took.elapsed()) / 1000, 'f', 1))
                        : QStringLiteral("The export to %1 did not complete.").arg(Port));
    });
    FLink->ExportClick();
    // A device lost after the last write ends the link without a failing write.
    Done = FLink->Connected();
}

void TForm4::SetExporting(bool Exporting)
{
    for (TSpeedButton* Button : {sSpeedButton2, sSpeedButton7, sSpeedButton8})
        Button->setEnabled(!Exporting);
    SetExchangeEnabled(!Exporting && FLink->Connected());
}

void TForm4::ComPort1RxChar(QObject*, int Count) { FLink->Receive(Count); }

void TForm4::ApplyImportedLine(std::uint8_t Line, const QString& Text)
{
    FLink->ApplyImportedLine(Line, Text);
}

void TForm4::ExportConfiguration() { FLink->ExportConfiguration(); }

QString TForm4::ConnectCaption() const { return sSpeedButton2->Caption(); }

void TForm4::SetConnectButton(const QString& Caption, int ImageIndex)
{
    sSpeedButton2->SetCaption(Caption);
    sSpeedButton2->SetImageIndex(ImageIndex);
    ShowLinkInCaption(); // the link's state changed with the button
}

void TForm4::ShowLinkInCaption()
{
    const QString Program = QStringLiteral("Morvel SMS Controller") + QString(9, u' ') +
                            QString::fromLatin1(MakerWebAddress);
    if (!FLink || !FLink->Connected()) {
        setWindowTitle(Program);
        sSpeedButton2->SetToolTipText({});
        return;
    }
    // First, so a title bar or task bar too narrow for all of it still shows the port.
    const QString Port = ShownPortName(FLink->ConnectedPort());
    sSpeedButton2->SetToolTipText(QStringLiteral("DisConnect from %1").arg(Port));
    const QString Adapter = AdapterName(FLink->ConnectedPort());
    setWindowTitle((Adapter.isEmpty() ? Port : QStringLiteral("%1 (%2)").arg(Port, Adapter)) +
                   QStringLiteral(" \u2013 ") + Program);
}

void TForm4::ImportCompleted()
{
    ShowResult(QStringLiteral("%1 settings imported from %2")
                   .arg(FLink->RxLineCount())
                   .arg(ShownPortName(FLink->ConnectedPort())));
    KeepImportedCopy();
}

void TForm4::SetExchangeEnabled(bool Enabled)
{
    sSpeedButton3->setEnabled(Enabled);
    sSpeedButton6->setEnabled(Enabled);
}

void TForm4::HideOverlay() { sPanel2->hide(); }

void TForm4::EnablePages() { sPanel1->setEnabled(true); }

void TForm4::ShowPortDialog()
{
    FillPortList();
    if (Form1)
        Form1->ShowDialog();
}

void TForm4::ShowNotice(const QString& Text) { ::ShowNotice(Text); }

void TForm4::ShowError(const QString& Text)
{
    try {
        throw EConvertError(Text);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TForm4::SetProgressVisible(bool Visible) { sProgressBar1->setVisible(Visible); }

int TForm4::ProgressPosition() const { return sProgressBar1->value(); }

void TForm4::SetProgressPosition(int Position)
{
    sProgressBar1->setValue(
        std::clamp(Position, sProgressBar1->minimum(), sProgressBar1->maximum()));
}
