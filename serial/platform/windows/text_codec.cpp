// Text conversion through the system's code pages. The default code page is the ANSI one (CP_ACP).
#include "serial/platform/serial_device.h"

#include <string>

#include <windows.h>

namespace ComPlatform {

namespace {

// 1200 and 1201 are UTF-16, which the system's multi-byte calls do not take.
bool Utf16CodePage(unsigned CodePage) { return CodePage == 1200 || CodePage == 1201; }

// Code page 0 (CP_ACP) is accepted without asking the system. Any other number counts only where
// GetCPInfo returns information for it.
bool KnownCodePage(unsigned CodePage)
{
    CPINFO Info;
    return CodePage == 0 || ::GetCPInfo(CodePage, &Info);
}

} // namespace

bool EncodeCodePage(unsigned CodePage, const QString& Text, QByteArray& Bytes)
{
    // For 1200 the low byte of each unit comes first, for 1201 the high byte: U+00E9 becomes E9 00
    // under 1200 and 00 E9 under 1201. Surrogates go through as two separate units.
    if (Utf16CodePage(CodePage)) {
        Bytes.clear();
        for (const QChar C : Text) {
            const char16_t U = C.unicode();
            const char Hi = char(U >> 8), Lo = char(U & 0xFF);
            Bytes.append(CodePage == 1200 ? Lo : Hi).append(CodePage == 1200 ? Hi : Lo);
        }
        return true;
    }
    // An unknown code page returns false and leaves Bytes as it was.
    if (!KnownCodePage(CodePage))
        return false;
    Bytes.clear();
    if (Text.isEmpty())
        return true;
    const auto* Wide = reinterpret_cast<const wchar_t*>(Text.utf16());
    // UTF-8 and some others refuse a default character: they have every character anyway.
    const bool Replaces = CodePage != CP_UTF8 && CodePage != 54936;
    // The first call, with no buffer, only measures the output. The second call fills a buffer of
    // exactly that size. A size of zero or less means the conversion failed.
    const int Size = ::WideCharToMultiByte(CodePage, 0, Wide, int(Text.size()), nullptr, 0,
                                           Replaces ? "?" : nullptr, nullptr);
    if (Size <= 0)
        return false;
    Bytes.resize(Size);
    ::WideCharToMultiByte(CodePage, 0, Wide, int(Text.size()), Bytes.data(), Size,
                          Replaces ? "?" : nullptr, nullptr);
    return true;
}

bool DecodeCodePage(unsigned CodePage, const QByteArray& Bytes, QString& Text)
{
    if (Utf16CodePage(CodePage)) {
        Text.clear();
        for (qsizetype K = 0; K + 1 < Bytes.size(); K += 2) {
            const auto A = uchar(Bytes[K]), B = uchar(Bytes[K + 1]);
            Text.append(QChar(char16_t(CodePage == 1200 ? (B << 8 | A) : (A << 8 | B))));
        }
        if (Bytes.size() % 2)
            Text.append(QChar::ReplacementCharacter); // half a unit
        return true;
    }
    if (!KnownCodePage(CodePage))
        return false;
    Text.clear();
    if (Bytes.isEmpty())
        return true;
    // This is the same two-pass conversion: measure, then fill.
    const int Size =
        ::MultiByteToWideChar(CodePage, 0, Bytes.constData(), int(Bytes.size()), nullptr, 0);
    if (Size <= 0)
        return false;
    std::wstring Wide(size_t(Size), L'\0');
    ::MultiByteToWideChar(CodePage, 0, Bytes.constData(), int(Bytes.size()), Wide.data(), Size);
    // The length is passed explicitly, because a length-given conversion writes no terminator.
    Text = QString::fromWCharArray(Wide.data(), Size);
    return true;
}

} // namespace ComPlatform
