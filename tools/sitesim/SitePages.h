// The site's pages and answers, built from the catalogue. Every address in
// them is absolute and names the host the request was sent to, so pages
// served on any port link back to the same server.
#pragma once

#include "ReplySender.h"

#include <string>
#include <vector>

namespace SitePages {

std::string HtmlEscape(const std::string& text);
// Form encoding: letters, digits and *@._-$!'() stay, space becomes "+".
std::string FormEncode(const std::string& text);

TReply Search(const std::string& host, const std::string& query, int page);
TReply Chart(const std::string& genre, int page);
TReply TaskStart(const std::string& id);
// maps: "all" (default), "stream", "url", "encoded" or "none"; withToken false
// leaves the token out of the embed block.
TReply Watch(const std::string& host, const std::string& id, const std::string& maps, bool withToken);
TReply VideoInfo(const std::string& host, const std::string& id, bool withToken);
TReply Update(const std::string& host, const std::string& magicWord, int result);
// push: a hostile page whose script keeps navigating to its first search
// command by itself (alternately through location and a click of its own);
// window.pushes counts the tries, window.stopPushing() ends them.
TReply HotSongs(const std::string& host, bool push = false);
TReply Info(const std::string& host);
TReply Banner(const std::string& host, const std::string& name);
TReply Simple(const std::string& host, const std::string& name);
// One tab-separated line per song, for tests and tools.
TReply CatalogueText();

// Pages a generic extractor understands. A song's page with its metadata as
// JSON-LD (title, artist, duration, thumbnail, media address) and og: tags.
TReply EmbedPage(const std::string& host, const std::string& id);
// An RSS feed of song pages: the songs a query finds, a genre's songs, or
// every song ("" for both).
TReply Feed(const std::string& host, const std::string& query, const std::string& genre);
// An RSS feed named name of the songs ids name, in that order (unknown ids left out).
TReply ListFeed(const std::string& host, const std::string& name, const std::vector<std::string>& ids);

} // namespace SitePages
