/*
 * Loads one picture, fits and centres a translucent window on it, and paints it with up to two
 * lines of text. The constructor picks the file and notes whether it is the shipped one, which
 * later decides whether SetTagline keeps its text. Both setters store text and request a repaint;
 * the drawing itself happens in paintEvent.
 */
#include "KTSplashForm.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <string_view>

TfrmKTSplashForm::TfrmKTSplashForm(const QString& programDir)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmKTSplashForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The names are appended as they stand, so programDir must end with a slash. The first file
    // that exists ends the search.
    for (const char* name : {"oem.splash.png", "res/images/splash.png"}) {
        const QString file = programDir + QLatin1String(name);
        if (QFileInfo::exists(file)) {
            FPictureFile = file;
            FPicture.load(file);
            FShippedPicture = name == std::string_view("res/images/splash.png");
            break;
        }
    }
    if (FPicture.isNull()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // Logical size: a picture 1200 pixels wide with a device pixel ratio of 2 gives a window 600
    // wide.
    resize(FPicture.deviceIndependentSize().toSize());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

void TfrmKTSplashForm::SetText(const QString& text)
{
    FText = text;
    update();
}

void TfrmKTSplashForm::SetTagline(const QString& text)
{
    FTagline = FShippedPicture ? text : QString();
    update();
}

void TfrmKTSplashForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source replaces the window's pixels, alpha included, so the picture's clear parts stay
    // clear; the text then needs SourceOver to blend.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, FPicture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!FTagline.isEmpty()) {
        // Under the name, where the picture leaves room for it.
        QFont font = painter.font();
        font.setPixelSize(19);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 217));
        const int left = 143;
        painter.drawText(QPoint(left, 150),
                         painter.fontMetrics().elidedText(FTagline, Qt::ElideRight, width() - left - 24));
    }
    if (FText.isEmpty())
        return;
    // The picture leaves its lower left corner free for this line.
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 180));
    painter.drawText(QRect(36, height() - 44, width() - 72, 24), Qt::AlignLeft | Qt::AlignBottom, FText);
}

void TfrmKTSplashForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This event also reports gaining activation, which must not close the window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        QTimer::singleShot(0, this, &QWidget::close);
}
