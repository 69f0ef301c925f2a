// The site's catalogue: a fixed list of songs with the identifiers, tokens
// and signatures the site hands out for them. Built once, read-only after.
#pragma once

#include <string>
#include <vector>

enum class TAudioKind
{
    Mp4Aac,   // AAC in an MP4 container
    WebmOpus, // Opus in a WebM container
};

struct TSong
{
    std::string Id; // 11 characters of [A-Za-z0-9_-]
    std::string Title;
    std::string Artist;
    int Seconds = 0;
    long long Views = -1; // -1: the page shows no view count
    int Genre = 0;        // index into Genres()
    TAudioKind Kind = TAudioKind::Mp4Aac;
    bool Large = false; // the throughput song: big, generated only on demand
};

const std::vector<TSong>& Songs();
const std::vector<std::string>& Genres();
const TSong* FindSong(const std::string& id);
// Songs whose title and artist hold every word of the query (letter case ignored).
std::vector<const TSong*> SearchSongs(const std::string& query);
// Songs of a genre, by genre name as it appears in the chart address.
std::vector<const TSong*> GenreSongs(const std::string& genreKey);

// The stream token of a song (standard base64, so some hold "+" and "/").
std::string SongToken(const std::string& id);
// The signature carried by the player-configuration stream addresses.
std::string SongSignature(const std::string& id);
// "m:ss"
std::string FormatDuration(int seconds);
// 1234567 -> "1,234,567"
std::string FormatThousands(long long n);
