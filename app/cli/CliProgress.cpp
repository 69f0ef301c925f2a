/*
 * Keeps a block of rows on a terminal and redraws it in place from a timer. AddRow, SetState and
 * SetProgress only store values; Draw moves the cursor up over the FDrawn lines it wrote last and
 * writes them all again. FDrawn must therefore match what is on the screen.
 */
#include "CliProgress.h"

#include "CliOutput.h"

#include <QTimer>

#include <cstdio>
#include <unistd.h>

TCliProgress::TCliProgress(QObject* parent) : QObject(parent), FActive(::isatty(STDERR_FILENO) == 1)
{
    if (!FActive)
        return;
    FTimer = new QTimer(this);
    FTimer->setInterval(500);
    connect(FTimer, &QTimer::timeout, this, &TCliProgress::Draw);
    FTimer->start();
    FClock.start();
}

int TCliProgress::AddRow(const QString& name)
{
    FRows.append({OneLine(name), QStringLiteral("waiting")});
    // Rows are only ever appended, so the returned index stays valid.
    return int(FRows.size()) - 1;
}

void TCliProgress::SetState(int row, const QString& state)
{
    if (row >= 0 && row < FRows.size())
        FRows[row].State = state;
}

void TCliProgress::SetProgress(int row, qint64 total, qint64 readed)
{
    if (row >= 0 && row < FRows.size()) {
        FRows[row].Total = total;
        FRows[row].Readed = readed;
    }
}

void TCliProgress::ClearLines()
{
    if (!FActive || FDrawn == 0)
        return;
    // Moves up FDrawn lines, then erases from there to the end of the screen.
    std::fputs(QStringLiteral("\x1b[%1A\x1b[J").arg(FDrawn).toUtf8().constData(), stderr);
    std::fflush(stderr);
    FDrawn = 0;
}

void TCliProgress::Finish()
{
    if (!FActive)
        return;
    // Drawn before FActive drops; afterwards ClearLines does nothing, so the final rows stay
    // visible.
    Draw();
    FTimer->stop();
    FActive = false;
}

void TCliProgress::Draw()
{
    const qint64 now = FClock.elapsed();
    const double seconds = (now - FLastDraw) / 1000.0;
    FLastDraw = now;
    QString text;
    if (FDrawn > 0)
        text += QStringLiteral("\x1b[%1A").arg(FDrawn);
    for (TRow& row : FRows) {
        // With no time elapsed the earlier speed stands. For example, 51200 bytes more after 0.5 s
        // give 102400 bytes per second, shown as 100 KB/s.
        if (seconds > 0)
            row.Speed = double(row.Readed - row.LastReaded) / seconds;
        row.LastReaded = row.Readed;
        const QString percent = row.Total > 0 ? QStringLiteral("%1%").arg(row.Readed * 100 / row.Total, 3)
                                              : QStringLiteral("   -");
        text += QStringLiteral("\x1b[2K%1 %2 %3 KB/s  %4\n")
                    .arg(row.State, -12)
                    .arg(percent)
                    .arg(row.Speed / 1024.0, 8, 'f', 0)
                    .arg(row.Name.left(60));
    }
    FDrawn = int(FRows.size());
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}
