// TCliProgress: one line per task on standard error (state, percent, speed),
// redrawn twice a second, when standard error is a terminal; silent otherwise.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;

class TCliProgress : public QObject
{
    Q_OBJECT
public:
    explicit TCliProgress(QObject* parent = nullptr);
    bool Active() const { return FActive; }

    int AddRow(const QString& name);
    void SetState(int row, const QString& state);
    void SetProgress(int row, qint64 total, qint64 readed);
    // Clears the drawn lines, so that a result line printed next is not
    // drawn over; the next redraw starts below it.
    void ClearLines();
    // Draws the last state and stops redrawing.
    void Finish();

private:
    struct TRow
    {
        QString Name;
        QString State;
        qint64 Total = 0;
        qint64 Readed = 0;
        qint64 LastReaded = 0;
        double Speed = 0; // bytes per second
    };
    void Draw();

    bool FActive = false;
    QList<TRow> FRows;
    int FDrawn = 0;
    QTimer* FTimer = nullptr;
    QElapsedTimer FClock;
    qint64 FLastDraw = 0;
};
