/*
 * Converts between the controls of a TItemView and the forms an item takes on the serial line.
 * RecordBytes builds the record sent for an item, StoredLine builds the line a box answers with,
 * ApplyLine writes a received line back into the controls, and ApplyDefaults resets them all.
 * MaskByte and SetMask both map bit N to the Nth control ItemControls lists, so a byte sent and
 * read back lands on the same boxes.
 */
#include "device/codecs.h"

#include "core/exceptions.h"
#include "device/item_view.h"
#include "device/line_bytes.h"
#include "device/protocol.h"

#include <limits>

namespace {
const QString DevicePrefix = QStringLiteral("+98");
const QString LocalPrefix = QStringLiteral("0");

// Replaces only the first match, wherever it stands, and returns the text unchanged when there is
// none. With From "0" and To "+98", "0912" becomes "+98912" and "1200" becomes "12+980".
QString ReplaceFirst(const QString& Text, const QString& From, const QString& To)
{
    const qsizetype At = Text.indexOf(From);
    if (At < 0)
        return Text;
    QString Result = Text;
    return Result.replace(At, From.size(), To);
}

[[noreturn]] void NotANumber(const QString& Text)
{
    throw EConvertError(QStringLiteral("\"%1\" is not a valid number").arg(Text));
}

// Bit N of Value ticks or clears the Nth box, and bits past the last box are ignored, so four
// boxes read only bits 0 to 3.
void SetMask(TItemView& View, const TItemDef& Item, std::uint8_t Value)
{
    const QStringList Boxes = ItemControls(Item);
    for (int Bit = 0; Bit < Boxes.size(); ++Bit)
        View.SetItemChecked(Boxes[Bit], (Value >> Bit) & 1);
}
} // namespace

QString TelephoneToDevice(const QString& Text)
{
    return ReplaceFirst(Text, LocalPrefix, DevicePrefix);
}

QString TelephoneFromDevice(const QString& Line)
{
    return ReplaceFirst(Line, DevicePrefix, LocalPrefix);
}

// Only spaces count as leading blanks. A text that is empty, all blanks or only a sign is refused,
// as is any non-digit after them.
std::int32_t StrToInt(const QString& Text)
{
    qsizetype I = 0;
    while (I < Text.size() && Text[I] == u' ')
        ++I;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-'))
        Negative = Text[I++] == u'-';
    if (I == Text.size())
        NotANumber(Text);
    std::int64_t Value = 0;
    for (; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        if (C < u'0' || C > u'9')
            NotANumber(Text);
        Value = Value * 10 + (C - u'0');
        // Refusing anything above 2^31 after each digit keeps the 64-bit sum far from overflow.
        // 2^31 itself is let through so that "-2147483648" works, and the check after negation
        // then refuses a positive 2147483648.
        if (Value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            NotANumber(Text);
    }
    if (Negative)
        Value = -Value;
    if (Value > std::numeric_limits<std::int32_t>::max())
        NotANumber(Text);
    return static_cast<std::int32_t>(Value);
}

std::uint8_t MaskFromLine(const QString& Line)
{
    // Through the unsigned cast only the low byte survives: "-1" gives 0xFF and "256" gives 0.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt(Line)) & 0xFF);
}

bool FlagFromLine(const QString& Line) { return Line == QLatin1String("1"); }

std::uint8_t MaskByte(const TItemDef& Item, const TItemView& View)
{
    std::uint8_t Value = 0;
    const QStringList Boxes = ItemControls(Item);
    for (int Bit = 0; Bit < Boxes.size(); ++Bit)
        if (View.ItemChecked(Boxes[Bit]))
            Value |= static_cast<std::uint8_t>(1u << Bit);
    return Value;
}

QByteArray RecordBytes(const TItemDef& Item, const TItemView& View)
{
    const QString Control = QString::fromLatin1(Item.Control);
    // Every record ends with RecordEnd. A TextBytes failure gets the item's line appended to its
    // message and is rethrown, so no partial record is returned.
    const auto Record = [](QByteArray Bytes) { return Bytes.append(static_cast<char>(RecordEnd)); };
    const auto TextRecord = [&](const QString& Text) {
        try {
            return Record(TextBytes(Text));
        } catch (EConvertError& Error) {
            Error.SetMessage(QStringLiteral("%1 (line %2)").arg(Error.Message()).arg(Item.Line));
            throw;
        }
    };
    switch (Item.Kind) {
    case TItemKind::CommandText:
        return TextRecord(View.ItemText(Control));
    case TItemKind::Telephone:
        return TextRecord(TelephoneToDevice(View.ItemText(Control)));
    case TItemKind::Flag:
        return Record(QByteArray(
            1, static_cast<char>(View.ItemChecked(Control) ? FlagSetByte : FlagClearByte)));
    case TItemKind::Mask8:
    case TItemKind::Mask4:
        return Record(QByteArray(1, static_cast<char>(MaskByte(Item, View))));
    }
    return {};
}

QString StoredLine(const TItemDef& Item, const TItemView& View)
{
    const QString Control = QString::fromLatin1(Item.Control);
    switch (Item.Kind) {
    case TItemKind::CommandText:
        return View.ItemText(Control);
    case TItemKind::Telephone:
        return TelephoneToDevice(View.ItemText(Control));
    case TItemKind::Mask8:
    case TItemKind::Mask4:
        return QString::number(MaskByte(Item, View));
    case TItemKind::Flag:
        return View.ItemChecked(Control) ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

void ApplyLine(TItemView& View, int Line, const QString& Text)
{
    const TItemDef* Item = FindItem(Line);
    if (!Item)
        return;
    const QString Control = QString::fromLatin1(Item->Control);
    switch (Item->Kind) {
    case TItemKind::CommandText:
        View.SetItemText(Control, Text);
        break;
    case TItemKind::Telephone: {
        View.SetItemText(Control, TelephoneFromDevice(Text));
        // The number's line also clears its incoming-calls box; line 33 sets it again.
        const TItemDef* Incoming = FindItem(33);
        View.SetItemChecked(ItemControls(*Incoming)[Line - 25], false);
        break;
    }
    case TItemKind::Mask8:
    case TItemKind::Mask4:
        SetMask(View, *Item, MaskFromLine(Text));
        break;
    case TItemKind::Flag:
        View.SetItemChecked(Control, FlagFromLine(Text));
        break;
    }
}

void ApplyDefaults(TItemView& View)
{
    for (const TItemDef& Item : ItemTable()) {
        const QString Default = QString::fromLatin1(Item.Default);
        // Masks are cleared whatever their Default holds, and a flag's Default ticks it only when
        // it is exactly "1".
        if (IsTextKind(Item.Kind))
            View.SetItemText(QString::fromLatin1(Item.Control), Default);
        else if (IsMaskKind(Item.Kind))
            SetMask(View, Item, 0);
        else
            View.SetItemChecked(QString::fromLatin1(Item.Control), FlagFromLine(Default));
    }
}
