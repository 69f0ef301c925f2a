#include "ChapteredMedia.h"

#include "MediaFixtures.h"

#include <QFile>

namespace MediaFixtures {

bool MakeChaptered(const QString& path, double seconds, const QList<QPair<double, QString>>& chapters,
                   bool indexFirst, QString* error)
{
    QString metadata = QStringLiteral(";FFMETADATA1\n");
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const double end = i + 1 < chapters.size() ? chapters[i + 1].first : seconds;
        metadata += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                        .arg(qint64(chapters[i].first * 1000))
                        .arg(qint64(end * 1000))
                        .arg(chapters[i].second);
    }
    const QString metadataFile = path + QStringLiteral(".ffmeta");
    QFile file(metadataFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(metadata.toUtf8()) < 0)
        return false;
    file.close();
    const bool webm = path.endsWith(QLatin1String(".webm"));
    // Noise keeps the encoder from squeezing the file below the look's size.
    QStringList args{
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("anoisesrc=color=white:amplitude=0.3:sample_rate=48000:duration=%1").arg(seconds),
        QStringLiteral("-i"),
        metadataFile,
        QStringLiteral("-map"),
        QStringLiteral("0:a"),
        QStringLiteral("-map_chapters"),
        QStringLiteral("1"),
        QStringLiteral("-ac"),
        QStringLiteral("2")};
    if (webm)
        args += {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                 QStringLiteral("160k")};
    else
        args +=
            {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("256k")};
    if (indexFirst)
        args += {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    return Make(path, args, error);
}

} // namespace MediaFixtures
