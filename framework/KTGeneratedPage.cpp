#include "KTGeneratedPage.h"

#include "KTTempNames.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <memory>

namespace GeneratedPage {

namespace {

QTemporaryDir* PageFolder()
{
    // Made when first needed, 0700, removed with everything in it at exit.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder)
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tunewell-pages-XXXXXX"));
    return folder->isValid() ? folder.get() : nullptr;
}

// Each view's file, removed when the view gets its next one.
QHash<const QWebEngineView*, QString>& FileOfView()
{
    static QHash<const QWebEngineView*, QString> files;
    return files;
}

void DropFileOf(const QWebEngineView* view)
{
    const QString old = FileOfView().take(view);
    if (!old.isEmpty())
        QFile::remove(old);
}

} // namespace

bool NeedsFile(const QString& html)
{
    // The view's address holds the page percent-encoded or in base64,
    // whichever its version uses: the larger must fit. Quick when plainly
    // small: percent-encoding at most triples a byte.
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() * 3 <= KMaxDirectBytes)
        return false;
    const qsizetype base64 = (bytes.size() + 2) / 3 * 4;
    return base64 > KMaxDirectBytes || QUrl::toPercentEncoding(html).size() > KMaxDirectBytes;
}

QByteArray WithBase(const QString& html, const QUrl& base)
{
    const QString element =
        QStringLiteral("<base href=\"%1\">").arg(QString::fromLatin1(base.toEncoded()).toHtmlEscaped());
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(html);
    QString out = html;
    out.insert(m.hasMatch() ? m.capturedEnd() : 0, element);
    return out.toUtf8();
}

bool Show(QWebEngineView* view, const QString& html, const QUrl& base, QString* error)
{
    if (!NeedsFile(html)) {
        DropFileOf(view);
        view->setHtml(html, base);
        return true;
    }
    QTemporaryDir* folder = PageFolder();
    if (!folder) {
        if (error)
            *error = QStringLiteral("no private folder for the page in %1").arg(QDir::tempPath());
        return false;
    }
    QString why;
    const QString name =
        TempNames::CreateExclusive(folder->path(), QStringLiteral("page"), QStringLiteral(".html"), &why);
    if (name.isEmpty() || !TempNames::SaveFileAtomically(name, WithBase(html, base), &why)) {
        if (!name.isEmpty())
            QFile::remove(name);
        if (error)
            *error = why;
        return false;
    }
    DropFileOf(view);
    FileOfView().insert(view, name);
    static const char* const kWatched = "twGeneratedPageWatched";
    if (!view->property(kWatched).toBool()) {
        view->setProperty(kWatched, true);
        QObject::connect(view, &QObject::destroyed, [view] { DropFileOf(view); });
    }
    view->load(QUrl::fromLocalFile(name));
    return true;
}

} // namespace GeneratedPage
