// TPcreRegex: one compiled PCRE2 pattern (8-bit library) run over UTF-8 text.
// Scraping patterns come from settings that the update service may change, so
// a pattern that does not compile, or a match that runs away, is an ordinary
// failure here and never an exception or a hang.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

class TPcreRegex
{
public:
    enum TOption
    {
        KNone = 0,
        KCaseless = 1,
        KDotAll = 2,
        KUngreedy = 4,
        // UTF mode: the subject is UTF-8 and "." matches a whole character.
        KUtf = 8,
    };

    TPcreRegex(const QString& pattern, int options);
    ~TPcreRegex();
    TPcreRegex(const TPcreRegex&) = delete;
    TPcreRegex& operator=(const TPcreRegex&) = delete;

    bool IsValid() const { return m_code != nullptr; }
    QString ErrorText() const { return m_error; }

    // Byte range of one capture group in the subject; Start < 0 when the
    // group did not take part in the match.
    struct TSpan
    {
        qsizetype Start = -1;
        qsizetype End = -1;
    };

    // Group 1 of the first match, decoded from UTF-8; false when
    // there is no match (or the pattern is invalid or has no group 1).
    bool FirstGroup1(const QByteArray& subject, QString& group1) const;

    // Calls visit(whole match, groups) for every match in order. groups holds
    // the spans of groups 1..n. Returns false when matching stopped on an
    // error (invalid pattern, match limit); the matches seen before count.
    bool
    ForEachMatch(const QByteArray& subject,
                 const std::function<void(TSpan whole, const TSpan* groups, int groupCount)>& visit) const;

    // Group 1 of every match, decoded from UTF-8.
    bool AllGroup1(const QByteArray& subject, QStringList& groups) const;

private:
    pcre2_real_code_8* m_code = nullptr;
    pcre2_real_match_data_8* m_matchData = nullptr;
    pcre2_real_match_context_8* m_context = nullptr;
    bool m_utf = false;
    int m_groupCount = 0;
    QString m_error;
};
