// What the extractor's error and warning lines mean for a person: the real
// site's bot check, sign-in and age checks, a connection that is not there,
// a missing JavaScript runtime, formats the site withheld. Pure text work.
#pragma once

#include <QString>
#include <QStringList>

enum class EExtractorTrouble
{
    KNone,         // nothing this program knows what to do about
    KBotCheck,     // "Sign in to confirm you're not a bot"
    KSignIn,       // the video wants a signed-in viewer
    KAgeCheck,     // the video wants a signed-in viewer of age
    KNoConnection, // the site's name could not be looked up, or it could not be reached
};

// The trouble an "ERROR:" line (with or without that word) names.
EExtractorTrouble ClassifyExtractorError(const QString& errorLine);
// A browser's cookies could get past it.
bool CookiesMayHelp(EExtractorTrouble trouble);

// The warnings that matter to a person, each in plain words, in the order
// given and without repeats; the rest (and every other line) is left out.
QStringList NotableWarnings(const QStringList& warningLines);

// The failure reason shown for an extractor run: plain words for the known
// troubles, else the extractor's own line; the notable warnings follow.
QString ExplainExtractorFailure(const QString& errorLine, const QStringList& warningLines);

// The "WARNING:" lines of the extractor's standard error, without that word.
QStringList ExtractorWarningLines(const QString& errors);
