// The songs' audio, made once with the ffmpeg command-line tool into a cache
// folder and shared by every site process that uses the same folder.
#pragma once

#include "Catalogue.h"

#include <string>

class TMediaCache
{
public:
    explicit TMediaCache(std::string folder);

    // Full path of the song's audio file, made on first use; empty when it
    // cannot be made.
    std::string MediaPath(const TSong& song);
    static const char* ContentType(const TSong& song);
    static const char* Extension(const TSong& song);

private:
    bool Generate(const TSong& song, const std::string& target);
    std::string m_folder;
};
