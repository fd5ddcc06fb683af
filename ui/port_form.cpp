#include "ui/port_form.h"

#include "app/application.h"
#include "app/boxes.h"
#include "app/fonts.h"
#include "app/guard.h"
#include "core/exceptions.h"
#include "serial/port_holders.h"
#include "serial/port_list.h"
#include "serial/port_watcher.h"
#include "ui/forms.h"
#include "ui/last_port.h"
#include "ui/main_form.h"
#include "ui/port_return.h"
#include "ui/skin.h"

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <utility>

TForm1::TForm1() : TForm(Application ? Application->MainForm() : nullptr, Qt::Tool)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Setting"));
    resize(221, 220);
    SetPosition(TPosition::poOwnerFormCenter);
    CreateComponents();
    // The ports are this dialog's business, an adapter coming back among them; the note goes
    // over the main window, which owns the watch.
    if (Form4)
        new TPortReturn(Form4, Form4->Link());
}

void TForm1::CreateComponents()
{
    Label1 = new QLabel(QStringLiteral("Port Name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(BoldFont(QStringLiteral("Tahoma"), 13));
    Label1->move(39, 23);
    Label1->adjustSize();

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(39, 53, 145, 21);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert); // typed text never becomes an entry
    ComboBox1->setCompleter(nullptr);                // completion is AutoComplete's alone
    ComboBox1->setMaxVisibleItems(8);
    // Ports differ at the end of their names (.../usb-FTDI_..._A10K3XYZ-if00-port0): a name too
    // long even for the widened list keeps its end, and its tooltip shows it whole.
    ComboBox1->view()->setTextElideMode(Qt::ElideMiddle);
    Label1->setBuddy(ComboBox1);
    ComboBox1->setAccessibleName(QStringLiteral("Port name"));
    ComboBox1->setAccessibleDescription(QStringLiteral(
        "The serial port the device is attached to; each entry's tooltip tells its device"));
    ComboBox1->lineEdit()->installEventFilter(this);
    // A Linux path rarely fits 145 pixels: the field's tooltip shows it whole, with what is
    // known of the selected entry's device.
    connect(ComboBox1, &QComboBox::currentTextChanged, this,
            Guarded(ComboBox1, [this] { ShowSelectedInToolTip(); }));
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            Guarded(ComboBox1, [this] { AutoComplete(ComboBox1->lineEdit()->text()); }));

    using TButtonMember = QPushButton* TForm1::*;
    struct TButtonDef
    {
        TButtonMember Member;
        const char* Name;
        const char* Caption;
        int Left;
        void (TForm1::*Click)(QObject*);
        const char* Description;
    };
    const TButtonDef Buttons[] = {
        {&TForm1::sButton1, "sButton1", "OK", 39, &TForm1::sButton1Click,
         "Connects to the chosen port"},
        {&TForm1::sButton2, "sButton2", "Cancel", 118, &TForm1::sButton2Click,
         "Closes the dialog without connecting"},
    };
    for (const TButtonDef& Def : Buttons) {
        auto* Button = new QPushButton(QString::fromLatin1(Def.Caption), this);
        Button->setObjectName(QString::fromLatin1(Def.Name));
        SetSkinSection(Button, "BUTTON");
        Button->setGeometry(Def.Left, 160, 66, 33);
        Button->setAccessibleDescription(QString::fromLatin1(Def.Description));
        // Neither is the default or cancel button: Enter and Escape press nothing.
        Button->setAutoDefault(false);
        Button->setDefault(false);
        // Reached by Tab, but a click leaves the focus in the port field, where the next
        // showing of the dialog wants it.
        Button->setFocusPolicy(Qt::TabFocus);
        connect(Button, &QPushButton::clicked, this,
                Guarded(Button, [this, Button, Click = Def.Click] { (this->*Click)(Button); }));
        this->*Def.Member = Button;
    }

    setTabOrder(ComboBox1, sButton1);
    setTabOrder(sButton1, sButton2);
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ComboBox1->lineEdit() && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        FDeleting = Key->key() == Qt::Key_Backspace || Key->key() == Qt::Key_Delete ||
                    Key->matches(QKeySequence::Cut);
    }
    return TForm::eventFilter(Watched, Event);
}

// Becoming the active window with no control focused gives the focus to the first in tab order.
void TForm1::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() &&
        (!focusWidget() || ListHasFocus())) {
        if (std::exchange(FBackFromNotice, false))
            ComboBox1->setFocus(Qt::OtherFocusReason); // the text and cursor as they were
        else
            FocusList();
    }
    TForm::changeEvent(Event);
}

bool TForm1::ListHasFocus() const
{
    return focusWidget() == ComboBox1 || focusWidget() == ComboBox1->lineEdit();
}

// As a combo box takes the focus on the desktop it was made for: its whole text selected, so
// what the user types replaces the preselected entry instead of running on after it.
void TForm1::FocusList()
{
    ComboBox1->setFocus(Qt::ActiveWindowFocusReason);
    ComboBox1->lineEdit()->selectAll();
}

void TForm1::AutoComplete(const QString& Typed)
{
    // After a deleting key nothing is filled in, or the deleted tail would come straight back;
    // only an entry matched in full stays selected then.
    const bool Deleting = std::exchange(FDeleting, false);
    int Match = -1;
    if (!Typed.isEmpty()) {
        for (int I = 0; I < ComboBox1->count() && Match < 0; ++I) {
            const QString Entry = ComboBox1->itemText(I);
            if (Deleting ? Entry.compare(Typed, Qt::CaseInsensitive) == 0
                         : Entry.startsWith(Typed, Qt::CaseInsensitive))
                Match = I;
        }
    }
    QLineEdit* Edit = ComboBox1->lineEdit();
    ComboBox1->setCurrentIndex(Match);
    if (Match < 0 || Deleting) {
        Edit->setText(Typed); // choosing no entry would otherwise clear what the user typed
        Edit->setCursorPosition(Typed.size());
        return;
    }
    const QString Entry = ComboBox1->itemText(Match);
    Edit->setText(Entry);
    // The completed tail is selected, backwards, so the cursor stays after the typed part.
    Edit->setSelection(Entry.size(), Typed.size() - Entry.size());
}

void TForm1::ShowSelectedInToolTip()
{
    const int Index = ComboBox1->currentIndex();
    const QString Text = ComboBox1->currentText();
    const QString Facts = Index >= 0 && Text == ComboBox1->itemText(Index)
                              ? ComboBox1->itemData(Index, Qt::ToolTipRole).toString()
                              : QString();
    ComboBox1->setToolTip(Facts.isEmpty() ? Text : Facts);
}

void TForm1::ClearPorts()
{
    ComboBox1->clear();
    ComboBox1->view()->setMinimumWidth(0);
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->clearEditText();
}

void TForm1::AddPort(const QString& Port, const QString& Facts, const QString& HeldBy)
{
    ComboBox1->addItem(Port);
    SetEntry(ComboBox1->count() - 1, Facts, HeldBy);
    ShowSelectedInToolTip(); // the first entry becomes current as it is added
}

void TForm1::SetEntry(int Index, const QString& Facts, const QString& HeldBy)
{
    const QString Port = ComboBox1->itemText(Index);
    QStringList Tip{Port};
    // Still offered when held (the holder may let go), but marked: greyed, slanted, told why.
    QFont Slanted = ComboBox1->view()->font();
    Slanted.setItalic(true);
    ComboBox1->setItemData(Index, HeldBy.isEmpty() ? QVariant() : QVariant(Slanted), Qt::FontRole);
    ComboBox1->setItemData(Index,
                           HeldBy.isEmpty() ? QVariant() : QVariant(QColor(0x80, 0x80, 0x80)),
                           Qt::ForegroundRole);
    ComboBox1->setItemData(Index, HeldBy.isEmpty() ? QVariant() : QVariant(true), HeldRole);
    if (!HeldBy.isEmpty())
        Tip << QStringLiteral("In use by %1").arg(HeldBy);
    if (!Facts.isEmpty())
        Tip << Facts;
    ComboBox1->setItemData(Index, Tip.join(u'\n'), Qt::ToolTipRole);
    // Paths are often longer than the field: the drop-down widens to show each one whole, up
    // to half the screen, past which the name is elided in its middle.
    QAbstractItemView* View = ComboBox1->view();
    const QScreen* Screen = screen();
    const int Widest = Screen ? Screen->availableGeometry().width() / 2 : 640;
    const int Needed = View->fontMetrics().horizontalAdvance(Port) +
                       2 * View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
    View->setMinimumWidth(std::max(View->minimumWidth(), std::min(Needed, Widest)));
}

void TForm1::AddSystemPorts(const QStringList& Ports)
{
    // The simulator or socat serving a virtual port is no holder of it (PortHolders leaves it out).
    const QList<QList<TPortHolder>> Holders = PortHolders(Ports);
    for (qsizetype I = 0; I < Ports.size(); ++I)
        AddPort(Ports[I], DescribeSerialPort(Ports[I]), DescribePortHolders(Holders[I]));
}

void TForm1::MergeSystemPorts(const QStringList& Ports)
{
    // Row by row rather than cleared and refilled, so an open drop-down list keeps its rows and
    // simply grows or shrinks.
    for (int I = ComboBox1->count() - 1; I >= 0; --I)
        if (!Ports.contains(ComboBox1->itemText(I)))
            ComboBox1->removeItem(I);
    for (int I = 0; I < Ports.size(); ++I) {
        if (ComboBox1->itemText(I) == Ports[I])
            continue;
        if (const int Later = ComboBox1->findText(Ports[I], Qt::MatchExactly); Later > I)
            ComboBox1->removeItem(Later); // the system's order changed: it moves
        ComboBox1->insertItem(I, Ports[I]);
    }
    while (ComboBox1->count() > Ports.size()) // a name listed twice before
        ComboBox1->removeItem(ComboBox1->count() - 1);
    ComboBox1->view()->setMinimumWidth(0);
    const QList<QList<TPortHolder>> Holders = PortHolders(Ports);
    for (int I = 0; I < Ports.size(); ++I)
        SetEntry(I, DescribeSerialPort(Ports[I]), DescribePortHolders(Holders[I]));
}

void TForm1::SelectFirst()
{
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
}

void TForm1::SelectLastPort()
{
    // The port chosen last in this run comes first while offered, whatever became of it:
    // refused (no permission, held by another program) or silent, it is the one to retry.
    for (int I = 0; I < ComboBox1->count(); ++I)
        if (SameSerialPort(ComboBox1->itemText(I), FLastChosen)) {
            ComboBox1->setCurrentIndex(I);
            return;
        }
    const QString Last = LastPort();
    for (int I = 0; I < ComboBox1->count(); ++I)
        if (SameSerialPort(ComboBox1->itemText(I), Last)) {
            ComboBox1->setCurrentIndex(I);
            return;
        }
    if (IsCharacterDevice(Last)) { // once typed, or a device the walks do not find
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(Last);
        return;
    }
    SelectFirst();
}

void TForm1::RefreshPorts()
{
    QStringList Ports;
    try {
        EnumSerialPorts([&Ports](const QString& Port) { Ports << Port; });
    } catch (const Exception&) {
        // Offered without the unreadable one; Connect's own filling of the list tells of it.
    }
    QLineEdit* Edit = ComboBox1->lineEdit();
    const QString Text = Edit->text();
    const int Index = ComboBox1->currentIndex();
    const bool Chosen = Index >= 0 && ComboBox1->itemText(Index) == Text;
    const int Cursor = Edit->cursorPosition();
    const int Start = Edit->selectionStart();
    const int Length = static_cast<int>(Edit->selectedText().size());

    const bool Open = ComboBox1->view()->isVisible();
    MergeSystemPorts(Ports);
    const int Again = Chosen ? ComboBox1->findText(Text, Qt::MatchExactly) : -1;
    ComboBox1->setCurrentIndex(Again);
    if (Again < 0)
        Edit->setText(Text);      // typed, or an entry that is gone: the user's text stays
    if (Length > 0 && Start >= 0) // the selection as it was, running the same way
        Cursor == Start ? Edit->setSelection(Start + Length, -Length)
                        : Edit->setSelection(Start, Length);
    else
        Edit->setCursorPosition(Cursor);
    ShowSelectedInToolTip();
    if (Open) {
        // An open list is laid out when it opens: laid out again, it takes the rows' new number
        // without closing under the user's pointer.
        if (ComboBox1->count() > 0)
            ComboBox1->showPopup();
        else
            ComboBox1->hidePopup();
    }
}

// Each showing puts the focus in the port field, so typing goes there at once.
void TForm1::ShowDialog()
{
    FBackFromNotice = false;
    show();
    raise();
    activateWindow();
    FocusList();
}

void TForm1::showEvent(QShowEvent* Event)
{
    TForm::showEvent(Event);
    if (FWatcher)
        return;
    FWatcher = new TPortWatcher({}, this);
    connect(FWatcher, &TPortWatcher::PortsChanged, this, Guarded(this, [this] { RefreshPorts(); }));
}

void TForm1::hideEvent(QHideEvent* Event)
{
    delete FWatcher; // nothing to follow while hidden: Connect refills the list anyway
    FWatcher = nullptr;
    TForm::hideEvent(Event);
}

void TForm1::Notice(const QString& Text)
{
    ShowNotice(Text);
    // The box gives the activation back to the main window: the dialog takes it again, with
    // the text as the user left it, so the name can be corrected at once.
    if (!isVisible())
        return;
    FBackFromNotice = true;
    raise();
    activateWindow();
    ComboBox1->setFocus(Qt::OtherFocusReason);
}

QString TForm1::ChosenPort()
{
    const QString Text = ComboBox1->currentText().trimmed();
    const int Index = ComboBox1->currentIndex();
    if (Index >= 0 && ComboBox1->itemText(Index) == Text)
        return Text;
    if (Text.isEmpty()) {
        Notice(QStringLiteral("Port name Not selected!"));
        return {};
    }
    if (const int Entry = ComboBox1->findText(Text, Qt::MatchExactly); Entry >= 0)
        return Text;
    // A device the list does not show (a name the walks do not know) is taken as typed; a bare
    // name is looked for in /dev, as users say "ttyUSB0".
    const QString Path = PortDeviceName(Text);
    if (IsCharacterDevice(Path))
        return Path;
    Notice(QStringLiteral("\"%1\" is not a serial port: no device has that name.\n"
                          "Choose a port from the list, or type the whole path of its "
                          "device (such as /dev/ttyUSB0).")
               .arg(Text));
    return {};
}

void TForm1::sButton1Click(QObject* Sender)
{
    const QString Port = ChosenPort();
    if (Port.isEmpty())
        return; // told why; the dialog stays open with the text as it was
    FLastChosen = Port;
    hide();
    Form4->ConnectPort(Sender, Port);
}

void TForm1::sButton2Click(QObject*) { hide(); }
