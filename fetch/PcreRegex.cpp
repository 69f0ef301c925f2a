/*
 * Compiles one PCRE2 pattern and runs it over UTF-8 bytes, handing out captures as byte spans or
 * decoded strings. The constructor builds the code, match data sized for its groups and a context
 * carrying the limits; the match methods reuse these, and AllGroup1 is ForEachMatch with a
 * collecting visitor. A match overwrites the shared match data, so one object must not be matched
 * from two threads at once, although the methods are const.
 */
#include "PcreRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QStringList>

#include <vector>

namespace {

// Bounds the work of one match so that a pathological pattern from the
// settings cannot freeze the GUI thread; such a match ends as an error.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;

QString GroupText(const QByteArray& subject, TPcreRegex::TSpan span)
{
    // A group that took no part gives a null string; one that matched nothing, such as span 4 to
    // 4, gives an empty one.
    if (span.Start < 0)
        return QString();
    return QString::fromUtf8(subject.constData() + span.Start, span.End - span.Start);
}

} // namespace

TPcreRegex::TPcreRegex(const QString& pattern, int options) : m_utf((options & KUtf) != 0)
{
    uint32_t flags = 0;
    if (options & KCaseless)
        flags |= PCRE2_CASELESS;
    if (options & KDotAll)
        flags |= PCRE2_DOTALL;
    if (options & KUngreedy)
        flags |= PCRE2_UNGREEDY;
    if (m_utf)
        flags |= PCRE2_UTF;
    const QByteArray utf8 = pattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()), flags,
                           &errorCode, &errorOffset, nullptr);
    if (m_code == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        m_error = QString::fromUtf8(reinterpret_cast<const char*>(buffer)) +
                  QStringLiteral(" at offset %1").arg(qulonglong(errorOffset));
        // A failed compile leaves m_code null and the group count 0, which the match methods test
        // before they touch the match data.
        return;
    }
    uint32_t captures = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &captures);
    m_groupCount = int(captures);
    m_matchData = pcre2_match_data_create_from_pattern(m_code, nullptr);
    m_context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(m_context, kMatchLimit);
    pcre2_set_depth_limit(m_context, kDepthLimit);
}

TPcreRegex::~TPcreRegex()
{
    // PCRE2's free functions accept null, so this also serves a pattern that did not compile.
    pcre2_match_context_free(m_context);
    pcre2_match_data_free(m_matchData);
    pcre2_code_free(m_code);
}

bool TPcreRegex::ForEachMatch(const QByteArray& subject,
                              const std::function<void(TSpan, const TSpan*, int)>& visit) const
{
    if (m_code == nullptr)
        return false;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.constData());
    const auto length = PCRE2_SIZE(subject.size());
    // Slot 0 is the whole match. The slots are refilled for each match, so a visitor must copy the
    // spans it wants to keep.
    std::vector<TSpan> groups(size_t(m_groupCount) + 1);
    PCRE2_SIZE offset = 0;
    uint32_t matchFlags = 0;
    // The end itself is a valid offset: "x*" matches the empty subject at 0.
    while (offset <= length) {
        const int rc = pcre2_match(m_code, text, length, offset, matchFlags, m_matchData, m_context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return true;
        if (rc < 0)
            return false;
        // The subject was checked once; checking it again on every call
        // would make a page with many matches quadratic.
        matchFlags = PCRE2_NO_UTF_CHECK;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_matchData);
        for (int g = 0; g <= m_groupCount; ++g) {
            // rc is one more than the highest group that took part. For "(a)|(b)|(c)" on "b" it is
            // 3: group 1 is unset and group 3 lies beyond rc, so both get the span -1.
            if (g < rc && ov[2 * g] != PCRE2_UNSET)
                groups[size_t(g)] = {qsizetype(ov[2 * g]), qsizetype(ov[2 * g + 1])};
            else
                groups[size_t(g)] = {};
        }
        visit(groups[0], groups.data() + 1, m_groupCount);
        PCRE2_SIZE next = ov[1];
        if (ov[1] == ov[0]) {
            // An empty match: step over one character so the loop advances.
            if (ov[0] >= length)
                return true;
            next = ov[0] + 1;
            if (m_utf) {
                // Skips continuation bytes: an empty match at 4 before C3 A9 goes on at 6, since
                // with the UTF check off an offset inside a character is not allowed.
                while (next < length && (text[next] & 0xC0) == 0x80)
                    ++next;
            }
        }
        offset = next;
    }
    return true;
}

bool TPcreRegex::FirstGroup1(const QByteArray& subject, QString& group1) const
{
    if (m_code == nullptr || m_groupCount < 1)
        return false;
    const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               PCRE2_SIZE(subject.size()), 0, 0, m_matchData, m_context);
    if (rc < 0)
        return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_matchData);
    TSpan span;
    // The pattern may match without group 1; the result is then true with a null string.
    if (rc > 1 && ov[2] != PCRE2_UNSET)
        span = {qsizetype(ov[2]), qsizetype(ov[3])};
    group1 = GroupText(subject, span);
    return true;
}

bool TPcreRegex::AllGroup1(const QByteArray& subject, QStringList& groups) const
{
    if (m_groupCount < 1)
        return false;
    return ForEachMatch(subject,
                        [&](TSpan, const TSpan* g, int) { groups.append(GroupText(subject, g[0])); });
}
