#include "ExtractorTrouble.h"

#include <QRegularExpression>

namespace {

bool Has(const QString& text, const char* words)
{
    return text.contains(QLatin1String(words), Qt::CaseInsensitive);
}

} // namespace

EExtractorTrouble ClassifyExtractorError(const QString& errorLine)
{
    // The site writes a typographic apostrophe; older extractors a plain one.
    QString line = errorLine;
    line.replace(QChar(0x2019), QLatin1Char('\''));
    if (Has(line, "confirm you're not a bot") || Has(line, "confirm you are not a bot"))
        return EExtractorTrouble::KBotCheck;
    if (Has(line, "confirm your age") || Has(line, "age-restricted") ||
        Has(line, "inappropriate for some users"))
        return EExtractorTrouble::KAgeCheck;
    if (Has(line, "Sign in to") || Has(line, "login required") || Has(line, "members-only") ||
        Has(line, "--cookies-from-browser or --cookies"))
        return EExtractorTrouble::KSignIn;
    if (Has(line, "Temporary failure in name resolution") || Has(line, "Name or service not known") ||
        Has(line, "nodename nor servname") || Has(line, "getaddrinfo failed") ||
        Has(line, "No address associated with hostname") || Has(line, "Network is unreachable") ||
        Has(line, "Connection refused"))
        return EExtractorTrouble::KNoConnection;
    return EExtractorTrouble::KNone;
}

bool CookiesMayHelp(EExtractorTrouble trouble)
{
    return trouble == EExtractorTrouble::KBotCheck || trouble == EExtractorTrouble::KSignIn ||
           trouble == EExtractorTrouble::KAgeCheck;
}

QStringList NotableWarnings(const QStringList& warningLines)
{
    QStringList notes;
    const auto add = [&notes](const QString& note) {
        if (!notes.contains(note))
            notes.append(note);
    };
    for (const QString& line : warningLines) {
        if (Has(line, "JavaScript runtime") || Has(line, "JS runtime"))
            add(QStringLiteral("the extractor found no JavaScript runtime it can use (deno 2.3 or newer, or "
                               "node 22 or newer), so some of the site's formats are out of its reach"));
        else if (Has(line, "formats have been skipped") || Has(line, "missing a url") ||
                 Has(line, "formats may be missing") || Has(line, "Requested format is not available"))
            add(QStringLiteral("the site withheld some formats from the extractor"));
        else if (Has(line, "Sign in to") || Has(line, "cookies"))
            add(QStringLiteral("the site wants a signed-in viewer for some of what it serves"));
    }
    return notes;
}

QString ExplainExtractorFailure(const QString& errorLine, const QStringList& warningLines)
{
    QString text;
    switch (ClassifyExtractorError(errorLine)) {
    case EExtractorTrouble::KBotCheck:
        text = QStringLiteral("the site asks to confirm that a person, not a bot, is watching; the extractor "
                              "can use the cookies of a browser in which you visited the site (Options, "
                              "Site, or tunewell-cli --cookies-from-browser NAME)");
        break;
    case EExtractorTrouble::KSignIn:
        text = QStringLiteral("the site shows this video only to signed-in viewers; the extractor can use "
                              "the cookies of a browser in which you are signed in to the site (Options, "
                              "Site, or tunewell-cli --cookies-from-browser NAME)");
        break;
    case EExtractorTrouble::KAgeCheck:
        text = QStringLiteral("the site shows this video only to signed-in viewers who confirmed their age; "
                              "the extractor can use the cookies of a browser in which you are signed in "
                              "(Options, Site, or tunewell-cli --cookies-from-browser NAME)");
        break;
    case EExtractorTrouble::KNoConnection:
        text = QStringLiteral("no connection to the site: check the internet connection and try again");
        break;
    case EExtractorTrouble::KNone:
        break;
    }
    // The extractor's own words stay, after the plain ones, for whoever looks further.
    text = text.isEmpty() ? errorLine
                          : text + QStringLiteral(" (the extractor said: ") + errorLine + QLatin1Char(')');
    for (const QString& note : NotableWarnings(warningLines))
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + note;
    return text;
}

QStringList ExtractorWarningLines(const QString& errors)
{
    QStringList warnings;
    for (const QString& line :
         errors.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("WARNING:")))
            warnings.append(line.mid(8).trimmed().left(500));
    }
    return warnings;
}
