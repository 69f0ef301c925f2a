#include "PageWords.h"

#include "AppStrings.h"
#include "AshTpl.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& WordMarker()
{
    static const QRegularExpression marker(QStringLiteral("\\{#([A-Za-z][A-Za-z0-9_.]*)\\}"));
    return marker;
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
