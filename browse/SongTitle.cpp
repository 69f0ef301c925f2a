#include "SongTitle.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

QString Simplified(const QString& text)
{
    return text.simplified();
}

// The words a decoration is made of; a bracket holding only these, at least
// one of them a marker, says how the video was made, not what the song is.
const QSet<QString>& DecorationWords()
{
    static const QSet<QString> words{
        QStringLiteral("official"),   QStringLiteral("music"),      QStringLiteral("video"),
        QStringLiteral("audio"),      QStringLiteral("lyric"),      QStringLiteral("lyrics"),
        QStringLiteral("hd"),         QStringLiteral("hq"),         QStringLiteral("4k"),
        QStringLiteral("uhd"),        QStringLiteral("1080p"),      QStringLiteral("720p"),
        QStringLiteral("visualizer"), QStringLiteral("visualiser"), QStringLiteral("mv"),
        QStringLiteral("m/v"),        QStringLiteral("remaster"),   QStringLiteral("remastered"),
        QStringLiteral("clip"),       QStringLiteral("videoclip"),  QStringLiteral("with"),
        QStringLiteral("new"),        QStringLiteral("oficial"),    QStringLiteral("officiel"),
        QStringLiteral("full"),       QStringLiteral("version"),    QStringLiteral("color"),
        QStringLiteral("colour"),     QStringLiteral("coded"),      QStringLiteral("subtitles"),
        QStringLiteral("&"),          QStringLiteral("+"),          QStringLiteral("/"),
    };
    return words;
}

const QSet<QString>& DecorationMarkers()
{
    static const QSet<QString> markers{
        QStringLiteral("official"),   QStringLiteral("video"),   QStringLiteral("audio"),
        QStringLiteral("lyric"),      QStringLiteral("lyrics"),  QStringLiteral("hd"),
        QStringLiteral("hq"),         QStringLiteral("4k"),      QStringLiteral("uhd"),
        QStringLiteral("1080p"),      QStringLiteral("720p"),    QStringLiteral("visualizer"),
        QStringLiteral("visualiser"), QStringLiteral("mv"),      QStringLiteral("m/v"),
        QStringLiteral("videoclip"),  QStringLiteral("oficial"), QStringLiteral("officiel"),
    };
    return markers;
}

bool IsDecoration(const QString& inner)
{
    const QStringList words = inner.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    bool marked = false;
    for (const QString& word : words) {
        if (!DecorationWords().contains(word))
            return false;
        marked = marked || DecorationMarkers().contains(word);
    }
    // "(Full Version)" or "(Remastered)" alone name a version of the song.
    return marked;
}

// Drops bracketed decorations anywhere and decoration segments after a
// trailing " | " or " - ".
QString StripDecorations(const QString& title)
{
    static const QRegularExpression bracket(
        QStringLiteral("\\s*[\\(\\[【「]([^\\(\\)\\[\\]【】「」]*)[\\)\\]】」]"));
    QString t = title;
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch m = bracket.match(t, from);
        if (!m.hasMatch())
            break;
        if (IsDecoration(Simplified(m.captured(1)))) {
            t.remove(m.capturedStart(0), m.capturedLength(0));
            from = m.capturedStart(0);
        } else {
            from = m.capturedEnd(0);
        }
    }
    static const QRegularExpression tail(QStringLiteral("\\s+(?:\\||-|–|—)\\s+([^|\\-–—]+)$"));
    for (;;) {
        const QRegularExpressionMatch m = tail.match(t);
        if (!m.hasMatch() || !IsDecoration(Simplified(m.captured(1))))
            break;
        t.truncate(m.capturedStart(0));
    }
    return Simplified(t);
}

// A part after the dash that names a version of the song, not the song:
// "Live at Wembley", "2011 Remaster", "Acoustic Version", "Radio Edit".
bool IsVersionPart(const QString& part)
{
    static const QRegularExpression version(
        QStringLiteral("^(?:live(?:\\s+(?:at|from|in|on|@)\\b|$)|(?:\\d{4}\\s+)?remaster(?:ed)?\\b)|"
                       "\\b(?:version|remix|mix|edit|remaster(?:ed)?(?:\\s+\\d{4})?|sessions?|take|demo|live|"
                       "acoustic|unplugged|instrumental|karaoke)$"),
        QRegularExpression::CaseInsensitiveOption);
    return version.match(part).hasMatch();
}

// " - ", " – " or " — " between two words; a dash inside a name ("AC-DC",
// "Jay-Z") has no spaces around it.
const QRegularExpression& DashSeparator()
{
    static const QRegularExpression dash(QStringLiteral("\\s+[-–—]{1,2}\\s+"));
    return dash;
}

QString Unquoted(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("^[\"“”„'‘’](.+)[\"“”'‘’]$"));
    const QRegularExpressionMatch m = quoted.match(text);
    return m.hasMatch() ? Simplified(m.captured(1)) : text;
}

// "Title (feat. X)" or "Title ft. X": the song's title and the credit, which
// belongs with the artist.
void SplitFeaturing(QString& title, QString& credit)
{
    static const QRegularExpression inBracket(
        QStringLiteral("\\s*[\\(\\[]((?:feat\\.?|ft\\.?|featuring)\\s+[^\\)\\]]+)[\\)\\]]"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression atEnd(QStringLiteral("\\s+((?:feat\\.|ft\\.|featuring)\\s+.+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = inBracket.match(title);
    if (!m.hasMatch())
        m = atEnd.match(title);
    if (!m.hasMatch())
        return;
    credit = Simplified(m.captured(1));
    title = Simplified(title.remove(m.capturedStart(0), m.capturedLength(0)));
}

TSongName Whole(const QString& title)
{
    return TSongName{QString(), title};
}

TSongName WithCredit(const QString& artist, QString title)
{
    QString credit;
    SplitFeaturing(title, credit);
    if (title.isEmpty())
        return Whole(Simplified(artist + QLatin1Char(' ') + credit));
    return TSongName{credit.isEmpty() ? artist : artist + QLatin1Char(' ') + credit, Unquoted(title)};
}

} // namespace

QString WithoutDecorations(const QString& title)
{
    const QString stripped = StripDecorations(Simplified(title));
    return stripped.isEmpty() ? Simplified(title) : stripped;
}

TSongName ReadSongTitle(const QString& title, const QString& uploader)
{
    const QString t = WithoutDecorations(title);
    if (t.isEmpty())
        return Whole(t);

    // The site's own channels of a record label: the uploader is the artist
    // and the title is the song's alone.
    static const QRegularExpression topic(QStringLiteral("^(.+?)\\s+-\\s+Topic$"));
    const QRegularExpressionMatch channel = topic.match(Simplified(uploader));
    if (channel.hasMatch())
        return WithCredit(channel.captured(1), t);

    const QStringList parts = t.split(DashSeparator());
    if (parts.size() > 2)
        return Whole(t); // which dash divides artist from title cannot be told
    if (parts.size() == 2) {
        const QString artist = Simplified(parts.at(0));
        const QString song = Simplified(parts.at(1));
        if (artist.isEmpty() || song.isEmpty() || IsVersionPart(song))
            return Whole(t);
        return WithCredit(artist, song);
    }

    // Artist "Title", the rest after the quotes kept with the title.
    static const QRegularExpression quoted(QStringLiteral("^([^\"“”]+?)\\s+[\"“]([^\"“”]+)[\"”]\\s*(.*)$"));
    if (const QRegularExpressionMatch m = quoted.match(t); m.hasMatch())
        return WithCredit(Simplified(m.captured(1)),
                          Simplified(m.captured(2) + QLatin1Char(' ') + m.captured(3)));

    // "Artist: Title" last: a colon is as often a title's own ("Volume 2: ...").
    const QStringList halves = t.split(QStringLiteral(": "));
    if (halves.size() == 2) {
        const QString artist = Simplified(halves.at(0));
        const QString song = Simplified(halves.at(1));
        static const QRegularExpression numbered(QStringLiteral("\\d\\s*$"));
        if (!artist.isEmpty() && !song.isEmpty() && !numbered.match(artist).hasMatch() &&
            artist.count(QLatin1Char(' ')) < 4)
            return WithCredit(artist, song);
    }
    return Whole(t);
}

TSongName SongNameOf(const QString& track, const QString& trackArtist, const QString& title,
                     const QString& uploader)
{
    const QString knownTrack = Simplified(track);
    const QString knownArtist = Simplified(trackArtist);
    if (!knownTrack.isEmpty() && !knownArtist.isEmpty())
        return TSongName{knownArtist, knownTrack};
    const TSongName read = ReadSongTitle(title, uploader);
    return TSongName{knownArtist.isEmpty() ? read.Artist : knownArtist,
                     knownTrack.isEmpty() ? read.Title : knownTrack};
}
