/*
 * Draws the export's progress as a bar on a terminal and estimates the seconds left from the
 * export plan's pauses. Showing the bar starts the clock and hiding it erases the drawn line.
 * Positions are clamped, and they are drawn and passed to OnProgress only while the bar is
 * visible. When the given file is not a terminal, FTerminal is null and nothing is drawn, but
 * OnProgress is still called.
 */
#include "smsctl/console_link.h"

#include "device/export_plan.h"

#include <algorithm>
#include <chrono>

#include <unistd.h>

namespace {
// The export's length is fixed by its pauses; what is left is that length less the time spent.
std::chrono::milliseconds ExportLength()
{
    int Units = 0;
    for (const TExportStep& Step : ExportPlan())
        if (Step.Action == TExportAction::Pause)
            Units += Step.Value;
    // Each pause unit counts as 20 ms; for example, pauses totalling 1500 units give 30 s.
    return std::chrono::milliseconds(Units * 20);
}
} // namespace

TConsoleLink::TConsoleLink(FILE* Terminal)
    : FTerminal(Terminal && ::isatty(::fileno(Terminal)) ? Terminal : nullptr)
{
}

void TConsoleLink::SetProgressVisible(bool Visible)
{
    // The clock restarts only on a change from hidden to visible, so showing the bar again while
    // it is visible keeps the elapsed time.
    if (Visible && !FVisible)
        FClock.start();
    FVisible = Visible;
    if (!Visible && FDrawn && FTerminal) {
        std::fputs("\r\033[K", FTerminal); // the finished bar leaves no line behind
        std::fflush(FTerminal);
        FDrawn = false;
    }
    if (Visible)
        Draw();
}

void TConsoleLink::SetProgressPosition(int Position)
{
    FPosition = std::clamp(Position, 0, ProgressMaximum);
    if (!FVisible)
        return; // the bar's reset after the export is no progress
    Draw();
    if (OnProgress)
        OnProgress(FPosition, SecondsLeft());
}

int TConsoleLink::SecondsLeft() const
{
    const auto Left =
        ExportLength() - std::chrono::milliseconds(FClock.isValid() ? FClock.elapsed() : 0);
    // Rounds up, so 1001 ms left shows as 2 s; once the time is overrun, the result stays at 0
    // instead of going negative.
    return static_cast<int>((std::max<std::int64_t>(Left.count(), 0) + 999) / 1000);
}

void TConsoleLink::Draw()
{
    if (!FTerminal)
        return;
    std::fprintf(FTerminal, "\r%s",
                 qPrintable(ProgressLine(FPosition, ProgressMaximum, SecondsLeft())));
    std::fflush(FTerminal);
    FDrawn = true;
}

QString ProgressLine(int Position, int Maximum, int SecondsLeft, int Width)
{
    // With Position 40 of Maximum 100 and Width 40, this gives 16 '#' and 24 '.' at 40%; a Maximum
    // of zero gives an empty bar at 0%.
    const int Filled = Maximum > 0 ? Position * Width / Maximum : 0;
    const int Percent = Maximum > 0 ? Position * 100 / Maximum : 0;
    return QStringLiteral("[%1%2] %3%  %4 s left")
        .arg(QString(Filled, u'#'), QString(Width - Filled, u'.'))
        .arg(Percent, 3)
        .arg(SecondsLeft);
}
