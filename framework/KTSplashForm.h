// TfrmKTSplashForm: the start-up picture, a borderless window shaped by the
// picture's alpha. It closes itself when it loses activation, or when it has
// no picture to show.
#pragma once

#include <QPixmap>
#include <QWidget>

class TfrmKTSplashForm : public QWidget
{
    Q_OBJECT
public:
    // programDir: the folder with "oem.splash.png" or "res/images/splash.png".
    explicit TfrmKTSplashForm(const QString& programDir);

    bool HasPicture() const { return !FPicture.isNull(); }
    QString PictureFile() const { return FPictureFile; }
    // The line drawn at the picture's lower left ("Starting..."), translated.
    void SetText(const QString& text);
    QString Text() const { return FText; }
    // The line under the name on the shipped picture, translated; a branded
    // picture brings its own and gets none.
    void SetTagline(const QString& text);
    QString Tagline() const { return FTagline; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap FPicture;
    QString FPictureFile;
    QString FText;
    QString FTagline;
    bool FShippedPicture = false;
};
