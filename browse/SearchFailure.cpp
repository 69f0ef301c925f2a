#include "SearchFailure.h"

#include "BrowseInterfaces.h"
#include "ExtractorTrouble.h"
#include "KTPlainText.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Words of curl and of the extractor (Python's socket errors) that mean the
// site was never reached.
bool MeansNoConnection(const QString& reason)
{
    static const QRegularExpression words(
        QStringLiteral("could not resolve|couldn't resolve|couldn't connect|failed to connect|"
                       "connection refused|network is unreachable|no route to host|"
                       "name or service not known|temporary failure in name resolution|"
                       "failed to resolve|getaddrinfo failed|nodename nor servname|timed out"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(reason).hasMatch();
}

// The headline and the next step already say in plain words what the extractor's
// explanation starts with; only the extractor's own line is left to show.
QString ExtractorsOwnWords(const QString& detail)
{
    const QString marker = QStringLiteral(" (the extractor said: ");
    const qsizetype at = detail.indexOf(marker);
    if (at < 0 || !detail.endsWith(QLatin1Char(')')))
        return detail;
    return detail.mid(at + marker.size()).chopped(1);
}

QString Texts(const IAppStrings& strings, const QString& key, const QString& site)
{
    QString text = strings.GetAppString(key);
    return text.replace(QLatin1String("{1}"), site);
}

} // namespace

QString SearchSiteName(const QString& addressOrList)
{
    const QString text = addressOrList.trimmed();
    static const QRegularExpression search(QStringLiteral("^([A-Za-z0-9_]*)search(\\d*|all|date)?:"));
    const QRegularExpressionMatch match = search.match(text);
    if (match.hasMatch()) {
        const QString prefix = match.captured(1).toLower();
        if (prefix == QLatin1String("yt"))
            return QStringLiteral("youtube.com");
        if (prefix == QLatin1String("ytm"))
            return QStringLiteral("music.youtube.com");
        return match.captured(1) + QLatin1String("search");
    }
    const QUrl url(text);
    if (url.isValid() && !url.host().isEmpty())
        return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
    return text;
}

TSearchFailure FetchFailure(const QString& address, const QString& failReason)
{
    TSearchFailure failure;
    failure.Site = SearchSiteName(address);
    failure.Detail = OneLineText(failReason, 300);
    failure.Kind = MeansNoConnection(failReason) || failReason.isEmpty() ? TSearchFailureKind::NoConnection
                                                                         : TSearchFailureKind::SiteAnswer;
    return failure;
}

TSearchFailure ExtractorFailure(const QString& list, const QString& reason, bool notFound)
{
    TSearchFailure failure;
    failure.Site = SearchSiteName(list);
    failure.Detail = OneLineText(reason, 300);
    if (list.trimmed().isEmpty())
        failure.Kind = TSearchFailureKind::NoSearch;
    else if (notFound)
        failure.Kind = TSearchFailureKind::ExtractorMissing;
    else if (CookiesMayHelp(ClassifyExtractorError(reason)))
        failure.Kind = TSearchFailureKind::SiteGuarded;
    else if (MeansNoConnection(reason))
        failure.Kind = TSearchFailureKind::NoConnection;
    else if (reason.contains(QRegularExpression(QStringLiteral("HTTP Error [45]\\d\\d"))))
        failure.Kind = TSearchFailureKind::SiteAnswer;
    else
        failure.Kind = TSearchFailureKind::Extractor;
    return failure;
}

TFailureText DescribeFailure(const TSearchFailure& failure, const IAppStrings& strings)
{
    QString name;
    switch (failure.Kind) {
    case TSearchFailureKind::NoConnection:
        name = QStringLiteral("NoConnection");
        break;
    case TSearchFailureKind::SiteAnswer:
        name = QStringLiteral("SiteAnswer");
        break;
    case TSearchFailureKind::Extractor:
        name = QStringLiteral("Extractor");
        break;
    case TSearchFailureKind::ExtractorMissing:
        name = QStringLiteral("ExtractorMissing");
        break;
    case TSearchFailureKind::NoSearch:
        name = QStringLiteral("NoSearch");
        break;
    case TSearchFailureKind::SiteGuarded:
        name = QStringLiteral("SiteGuarded");
        break;
    }
    TFailureText text;
    text.Headline = Texts(strings, QLatin1String("Failure.") + name, failure.Site);
    text.NextStep = Texts(strings, QLatin1String("Failure.") + name + QLatin1String("Next"), failure.Site);
    const bool saidPlainly =
        failure.Kind == TSearchFailureKind::NoConnection || failure.Kind == TSearchFailureKind::SiteGuarded;
    text.Reason = saidPlainly ? ExtractorsOwnWords(failure.Detail) : failure.Detail;
    return text;
}
