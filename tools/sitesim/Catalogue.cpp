/*
 * Turns a constant table of seeds into the song list and answers lookups on it. Songs() builds the
 * list on its first call and keeps it for the rest of the program, so the pointers that FindSong,
 * SearchSongs and GenreSongs return into it stay valid. Ids, tokens and signatures are SHA-1
 * hashes of the title or the id with a different prefix for each use, so they need no storage and
 * come out the same in every run and every process. The two format functions at the end turn
 * numbers into display text and use no shared state.
 */
#include "Catalogue.h"

#include <algorithm>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

struct TSeed
{
    const char* Title;
    const char* Artist;
    int Seconds;
    long long Views;
    // Used unchecked as an index into Genres(), so it must stay within 0 to 4.
    int Genre;
    TAudioKind Kind;
    bool Large;
};

constexpr auto A = TAudioKind::Mp4Aac;
constexpr auto O = TAudioKind::WebmOpus;

// Titles cover what scraping and file naming must survive: non-ASCII letters,
// "&", quotes and apostrophes, long titles, characters that are illegal in
// file names, and a title that tries to inject markup.
const TSeed kSeeds[] = {
    {"Morning Light", "The Lanterns", 4, 1234567, 0, A, false},
    {"Café del Mar Sunrise", "Zoë Almeida", 5, 98765, 3, A, false},
    {"Rock & Roll Tonight", "The Lanterns", 4, 2500000, 1, A, false},
    {"Don't Stop Believin' in Love", "Harbor Lights", 6, 45210, 1, O, false},
    {"\"Quoted\" Love Memories", "Echo Valley", 4, 7777, 0, A, false},
    {"A Very Long Love Song Title That Goes On Well Beyond Thirty Characters", "Verbose Band", 5, 31337, 4, A,
     false},
    {"AC/DC: Who? Me* Back\\Slash Love", "Path Breakers", 4, 1000, 1, O, false},
    {"<b>Bold</b> <script>alert('x')</script> Love", "Evil Markup", 3, 1, 4, A, false},
    {"Ночь и любовь", "Сергей Петров", 5, 450000, 3, O, false},
    {"東京の夜 Love", "Yuki Tanaka", 4, 880000, 3, A, false},
    {"Über den Wolken", "Grüne Welle", 5, 64000, 3, A, false},
    {"Señorita Bonita Love", "José Núñez", 4, 1500, 3, O, false},
    {"Summer Love", "The Lanterns", 4, 3200000, 0, A, false},
    {"Love Me Tender Night", "Velvet Hour", 5, 210000, 0, A, false},
    {"Blue Love Letter", "Harbor Lights", 4, 56000, 0, O, false},
    {"Love on the Radio", "Static Hearts", 5, 999999, 0, A, false},
    {"Electric Love Parade", "Neon Circuit", 4, 123456789, 2, A, false},
    {"Love Is a Battlefield Drum", "Marching Echo", 6, 4321, 1, O, false},
    {"Lovesick Blues Revival", "Dusty Roads", 5, 87000, 1, A, false},
    {"Midnight Love Train", "Velvet Hour", 4, 650000, 0, A, false},
    {"Love in Stereo", "Neon Circuit", 4, 77000, 2, O, false},
    {"Paper Love Planes", "Static Hearts", 5, -1, 0, A, false},
    {"Crazy Little Love Thing", "Dusty Roads", 4, 5400000, 1, A, false},
    {"Love Will Find a Way Home", "Echo Valley", 5, 12000, 4, A, false},
    {"Neon Skyline", "Neon Circuit", 4, 301000, 2, A, false},
    {"Thunder Road Trip", "Dusty Roads", 5, 22000, 1, O, false},
    {"Quiet Harbor", "Harbor Lights", 4, 8100, 4, A, false},
    {"Starlight Express", "Marching Echo", 4, 990, 2, A, false},
    {"Long Road Home (Extended Mix)", "Dusty Roads", 240, 4500000, 1, A, false},
    {"Symphony of Echoes", "Echo Valley", 330, 610000, 4, O, false},
    {"Rainy Day Lullaby", "Velvet Hour", 5, 43000, 0, O, false},
    {"Digital Sunrise", "Neon Circuit", 4, 1750000, 2, A, false},
    {"Endless Drive (Throughput Edition)", "Neon Circuit", 3600, 27000, 2, A, true},
};

// The hash has 20 bytes, which give 27 Base64 characters, and the first 11 are kept. The URL-safe
// alphabet has no "/", which matters because TMediaCache uses the id as a file name. Equal titles
// would give equal ids and FindSong would only reach the first, so titles in the table must
// differ.
std::string MakeId(const std::string& title)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString("id/" + title), QCryptographicHash::Sha1);
    const QByteArray b64 = hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return b64.left(11).toStdString();
}

std::vector<TSong> BuildSongs()
{
    std::vector<TSong> songs;
    // The order of the table is kept, and TMediaCache::Generate derives a song's pitches from its
    // position. A seed inserted in the middle shifts the pitches of the songs after it, while
    // files already cached keep the old ones.
    for (const TSeed& s : kSeeds) {
        TSong song;
        song.Title = s.Title;
        song.Artist = s.Artist;
        song.Id = MakeId(song.Title);
        song.Seconds = s.Seconds;
        song.Views = s.Views;
        song.Genre = s.Genre;
        song.Kind = s.Kind;
        song.Large = s.Large;
        songs.push_back(song);
    }
    return songs;
}

// Case folding works beyond ASCII, so "über" finds "Über den Wolken". Accents are kept: "cafe"
// does not find "Café".
QString Fold(const std::string& text)
{
    return QString::fromStdString(text).toCaseFolded();
}

} // namespace

const std::vector<TSong>& Songs()
{
    // The language runs this initialisation once even if several threads make the first call
    // together.
    static const std::vector<TSong> songs = BuildSongs();
    return songs;
}

const std::vector<std::string>& Genres()
{
    // "More/Other" is the name the category page puts last.
    static const std::vector<std::string> genres = {"pop", "rock", "electronic", "world", "other"};
    return genres;
}

// Returns the address of the list's own element, or null for an unknown id. Callers should pass
// that element on rather than a copy, since TMediaCache::Generate computes the song's index from
// its address.
const TSong* FindSong(const std::string& id)
{
    for (const TSong& song : Songs()) {
        if (song.Id == id)
            return &song;
    }
    return nullptr;
}

// Words match as parts of the text, so "love" also finds "Lovesick Blues Revival", and title and
// artist count together: "rock lanterns" finds "Rock & Roll Tonight" by The Lanterns.
std::vector<const TSong*> SearchSongs(const std::string& query)
{
    QStringList words = Fold(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // As on a real site, a lone "-" or "&" (a category song's "Title - Artist") matches anything.
    words.removeIf([](const QString& word) {
        return std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); });
    });
    std::vector<const TSong*> found;
    // Without this check a query of blanks or punctuation would leave no word to fail on and
    // return the whole catalogue.
    if (words.isEmpty())
        return found;
    for (const TSong& song : Songs()) {
        // The space keeps a word from matching across the end of the title and the start of the
        // artist.
        const QString text = Fold(song.Title + " " + song.Artist);
        bool all = true;
        for (const QString& word : words)
            all = all && text.contains(word);
        if (all)
            found.push_back(&song);
    }
    return found;
}

// The key is compared exactly, including letter case; an unknown genre gives an empty list.
std::vector<const TSong*> GenreSongs(const std::string& genreKey)
{
    std::vector<const TSong*> found;
    for (const TSong& song : Songs()) {
        if (Genres()[size_t(song.Genre)] == genreKey)
            found.push_back(&song);
    }
    return found;
}

std::string SongToken(const std::string& id)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString("token/" + id), QCryptographicHash::Sha1);
    // 12 bytes make exactly 16 Base64 characters, so the token has no "=" padding.
    return hash.left(12).toBase64().toStdString();
}

std::string SongSignature(const std::string& id)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString("sig/" + id), QCryptographicHash::Sha1);
    return hash.toHex().toUpper().left(40).toStdString();
}

std::string FormatDuration(int seconds)
{
    char text[32];
    // Minutes are not split into hours: 4 gives "0:04", 330 gives "5:30" and 3600 gives "60:00".
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string FormatThousands(long long n)
{
    std::string digits = std::to_string(n);
    std::string out;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        out += digits[size_t(i)];
        // Digits still to come after this one. For 1234567 it is 6 after the "1" and 3 after the
        // "4", where commas go; it is 0 after the "7", so none trails.
        const int left = len - 1 - i;
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    return out;
}
