#include "PageWords.h"

#include "AppStrings.h"
#include "AshTpl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QRegularExpression& WordMarker()
{
    static const QRegularExpression marker(QStringLiteral("\\{#([A-Za-z][A-Za-z0-9_.]*)\\}"));
    return marker;
}

QTemporaryDir* FilledPagesFolder()
{
    // Made when first needed, 0700, removed with everything in it at exit.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder)
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tunewell-words-XXXXXX"));
    return folder->isValid() ? folder.get() : nullptr;
}

} // namespace

QString FillPageWords(const QString& text, const IAppStrings& strings)
{
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& m : WordMarker().globalMatch(text)) {
        out.append(QStringView(text).mid(copied, m.capturedStart() - copied));
        const QString key = m.captured(1);
        QString words = strings.GetAppString(key);
        if (words.isEmpty())
            words = BuiltInAppString(key);
        out.append(words.isEmpty() ? m.captured(0) : words);
        copied = m.capturedEnd();
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

QStringList PageWordKeys(const QString& text)
{
    QStringList keys;
    for (const QRegularExpressionMatch& m : WordMarker().globalMatch(text))
        if (!keys.contains(m.captured(1)))
            keys.append(m.captured(1));
    return keys;
}

bool LoadPageTemplate(TAshTpl& tpl, const QString& path, const IAppStrings& strings)
{
    QString text;
    if (!TAshTpl::ReadTplFile(path, text)) {
        tpl.SetTplText(QString());
        return false;
    }
    tpl.SetTplText(FillPageWords(text, strings));
    return true;
}

QString PageFileWithWords(const QString& templatePath, const IAppStrings& strings)
{
    QString text;
    if (!TAshTpl::ReadTplFile(templatePath, text) || !WordMarker().match(text).hasMatch())
        return templatePath;
    QTemporaryDir* folder = FilledPagesFolder();
    if (folder == nullptr)
        return templatePath;
    // The same name under "res", so that the page's address reads as the
    // template's does.
    const QString path = folder->filePath(QStringLiteral("res/") + QFileInfo(templatePath).fileName());
    const QByteArray filled = FillPageWords(text, strings).toUtf8();
    // A view may still be reading the file: it is replaced only when the
    // words changed, and then whole.
    static QHash<QString, QByteArray> written;
    if (written.value(path) == filled && QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(filled) != filled.size() || !file.commit())
        return templatePath;
    written.insert(path, filled);
    return path;
}
