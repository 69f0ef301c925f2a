#!/usr/bin/env python3
"""A stand-in for a current yt-dlp on the real video site, for the tests.

On loopback the real yt-dlp has only its generic extractor, which never gives
chunk sizes, cookies, available_at or track fields. This script answers the
calls the program makes with JSON in the shape a current extractor writes for
the real site; its songs are the demo site's catalogue and its media addresses
point at the demo site's real-site-shaped media service (/rs/videoplayback).

  standin-extractor.py --version
  standin-extractor.py -J [--flat-playlist] [--playlist-items A-B] [...] -- ADDRESS
  standin-extractor.py -j [...] -- ADDRESS          one JSON line per video
  standin-extractor.py -J|-j [...] -- ADDRESS...    each address in turn, as yt-dlp

ADDRESS: ytsearchN:WORDS, https://music.youtube.com/search?q=WORDS#songs,
https://www.youtube.com/playlist?list=ID (ID a genre's name gives its songs,
anything else every song), https://www.youtube.com/watch?v=ID,
https://youtu.be/ID or a bare ID. Options it does not know are ignored.

Environment:
  TW_STANDIN_SITE       the demo site, e.g. http://127.0.0.1:47800 (required
                        for anything but --version)
  TW_STANDIN_VERSION    what --version prints (2026.12.01)
  TW_STANDIN_LOG        a file each call's arguments are appended to, one JSON
                        array a line
  TW_STANDIN_CHUNK      the formats' downloader_options.http_chunk_size
                        (10485760, as the real site's)
  TW_STANDIN_AVAILABLE_IN  seconds from now the audio formats become
                        available (available_at); unset: no available_at
  TW_STANDIN_EXPIRE_IN  seconds the media addresses stay valid (21600)
  TW_STANDIN_BOTCHECK   "1" or "all": every video fails with the bot check
                        unless --cookies-from-browser is given; "@FILE": the
                        same while FILE exists; otherwise a comma-separated
                        list of the video ids that fail so
  TW_STANDIN_AGECHECK   comma-separated ids that fail with the age check
                        unless --cookies-from-browser is given
  TW_STANDIN_WARN       comma-separated warnings to print on stderr (unless
                        --no-warnings): "jsruntime", "formats"
  TW_STANDIN_OFFLINE    "1": fail as when the site's name does not resolve
  TW_STANDIN_CHAPTERS   JSON: {"ID": [[START, "TITLE"], ...], ...}, the chapters a
                        video's answer lists (each ends where the next starts,
                        the last at the song's end)
"""

import hashlib
import json
import os
import re
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

DEFAULT_VERSION = "2026.12.01"
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/131.0.0.0 Safari/537.36")
# What the media service requires besides the address; kept in step with
# tools/sitesim/RealMedia.cpp.
MEDIA_CLIENT_HEADER = "X-Media-Client"
MEDIA_CLIENT_VALUE = "WEB"
MEDIA_COOKIE_NAME = "RSPASS"

BOTCHECK_LINE = ("ERROR: [youtube] {id}: Sign in to confirm you\u2019re not a bot. Use --cookies-from-browser "
                 "or --cookies for the authentication. See  "
                 "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
                 "manually pass cookies. Also see  "
                 "https://github.com/yt-dlp/yt-dlp/wiki/Extractors#exporting-youtube-cookies  for tips on "
                 "effectively exporting YouTube cookies")
AGECHECK_LINE = ("ERROR: [youtube] {id}: Sign in to confirm your age. This video may be inappropriate for "
                 "some users. Use --cookies-from-browser or --cookies for the authentication. See  "
                 "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
                 "manually pass cookies")
WARNINGS = {
    "jsruntime": ("WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled "
                  "by default; to use another runtime add  --js-runtimes RUNTIME[:PATH]  to your "
                  "command/config. YouTube extraction without a JS runtime has been deprecated, and some "
                  "formats may be missing. See  https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on "
                  "installing one"),
    "formats": ("WARNING: [youtube] {id}: Some web client https formats have been skipped as they are "
                "missing a url. YouTube is forcing SABR streaming for this client. See  "
                "https://github.com/yt-dlp/yt-dlp/issues/12482  for more details"),
}
OFFLINE_LINE = ("ERROR: [youtube] {id}: Unable to download API page: [Errno -3] Temporary failure in name "
                "resolution (caused by TransportError('[Errno -3] Temporary failure in name resolution'))")


def media_cookie_value(video_id):
    """The per-song cookie the media service checks (the same sum as the site's)."""
    return hashlib.sha256(("rspass:" + video_id).encode()).hexdigest()[:24]


def log_call(argv):
    path = os.environ.get("TW_STANDIN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(json.dumps(argv, ensure_ascii=False) + "\n")


def fail(line, code=1):
    sys.stderr.write(line + "\n")
    sys.exit(code)


def site():
    value = os.environ.get("TW_STANDIN_SITE", "").rstrip("/")
    if not value:
        fail("ERROR: TW_STANDIN_SITE is not set (the demo site's address)", 2)
    return value


def catalogue():
    """The demo site's songs as dicts."""
    try:
        with urllib.request.urlopen(site() + "/catalogue.txt", timeout=20) as answer:
            text = answer.read().decode("utf-8")
    except (urllib.error.URLError, OSError) as error:
        fail("ERROR: [youtube] Unable to download webpage: %s (caused by TransportError(%r))" % (error, error))
    songs = []
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) < 8:
            continue
        songs.append({"id": fields[0], "title": fields[1], "artist": fields[2], "seconds": int(fields[3]),
                      "ext": fields[4], "genre": fields[6], "large": fields[7] == "large"})
    return songs


def env_list(name):
    return [item.strip() for item in os.environ.get(name, "").split(",") if item.strip()]


def botcheck_applies(video_id):
    value = os.environ.get("TW_STANDIN_BOTCHECK", "")
    if value in ("1", "all"):
        return True
    if value.startswith("@"):
        return os.path.exists(value[1:])
    return video_id in env_list("TW_STANDIN_BOTCHECK")


def thumbnails(video_id):
    base = site() + "/vi/" + video_id
    return [
        {"url": base + "/default.jpg", "height": 90, "width": 120, "preference": -11, "id": "0",
         "resolution": "120x90"},
        {"url": base + "/default.jpg?size=hq", "height": 360, "width": 480, "preference": -7, "id": "1",
         "resolution": "480x360"},
    ]


def watch_url(video_id, music=False):
    host = "music.youtube.com" if music else "www.youtube.com"
    return "https://%s/watch?v=%s" % (host, video_id)


def views(song):
    return 1000 + int(hashlib.sha1(song["id"].encode()).hexdigest()[:6], 16)


def flat_entry(song, music=False):
    return {
        "_type": "url",
        "ie_key": "Youtube",
        "id": song["id"],
        "url": watch_url(song["id"], music),
        "title": song["title"],
        "description": None,
        "duration": float(song["seconds"]),
        "channel_id": "UC" + hashlib.sha1(song["artist"].encode()).hexdigest()[:22],
        "channel": song["artist"],
        "channel_url": "https://www.youtube.com/channel/UC" + hashlib.sha1(song["artist"].encode()).hexdigest()[:22],
        "uploader": song["artist"],
        "view_count": views(song),
        "thumbnails": thumbnails(song["id"]),
        "live_status": None,
        "channel_is_verified": None,
    }


def media_format(song, now, format_id, ext, acodec, vcodec, abr, note, with_url=True, available=None):
    expire = now + int(os.environ.get("TW_STANDIN_EXPIRE_IN", "21600"))
    chunk = int(os.environ.get("TW_STANDIN_CHUNK", "10485760"))
    query = {"id": song["id"], "itag": format_id, "expire": str(expire), "chunk": str(chunk)}
    if available is not None:
        query["avail"] = str(available)
    url = site() + "/rs/videoplayback?" + urllib.parse.urlencode(query)
    host = urllib.parse.urlsplit(url).hostname
    size = 16000 * song["seconds"]  # about right; the service's Content-Range gives the truth
    entry = {
        "format_id": format_id,
        "format_note": note,
        "ext": ext,
        "protocol": urllib.parse.urlsplit(url).scheme,
        "acodec": acodec,
        "vcodec": vcodec,
        "abr": abr,
        "asr": 48000 if acodec == "opus" else 44100,
        "audio_channels": 2,
        "filesize": size,
        "tbr": abr,
        "container": ext + "_dash",
        "audio_ext": ext if vcodec == "none" else "none",
        "video_ext": "none" if vcodec == "none" else ext,
        "resolution": "audio only" if vcodec == "none" else "640x360",
        "http_headers": {
            "User-Agent": USER_AGENT,
            "Accept": "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
            "Accept-Language": "en-us,en;q=0.5",
            "Sec-Fetch-Mode": "navigate",
            MEDIA_CLIENT_HEADER: MEDIA_CLIENT_VALUE,
        },
        "downloader_options": {"http_chunk_size": chunk},
        # The extractor's own form: Set-Cookie-like pairs with their attributes.
        "cookies": "%s=%s; Domain=%s; Path=/; Expires=%d" % (MEDIA_COOKIE_NAME, media_cookie_value(song["id"]),
                                                             host, expire),
    }
    if available is not None:
        entry["available_at"] = available
    if with_url:
        entry["url"] = url
    return entry


def video(song, playlist=None, index=None):
    now = int(time.time())
    video_id = song["id"]
    wait = os.environ.get("TW_STANDIN_AVAILABLE_IN")
    available = now + int(wait) if wait else None
    audio_codec = "opus" if song["ext"] == "webm" else "mp4a.40.2"
    formats = [
        {"format_id": "sb0", "format_note": "storyboard", "ext": "mhtml", "protocol": "mhtml", "acodec": "none",
         "vcodec": "none", "url": site() + "/vi/" + video_id + "/default.jpg", "fragments": []},
        # The real site often leaves formats without an address (SABR only).
        dict(media_format(song, now, "140-drc" if song["ext"] == "m4a" else "251-drc", song["ext"], audio_codec,
                          "none", 129.5, "medium, DRC", with_url=False, available=available)),
        media_format(song, now, "140" if song["ext"] == "m4a" else "251", song["ext"], audio_codec, "none", 129.5,
                     "medium", available=available),
        media_format(song, now, "18", "mp4", "mp4a.40.2", "avc1.42001E", 96.0, "360p"),
        {"format_id": "91", "format_note": "144p", "ext": "mp4", "protocol": "m3u8_native", "acodec": "mp4a.40.5",
         "vcodec": "avc1.4D400C", "url": site() + "/rs/manifest/" + video_id + ".m3u8"},
    ]
    for entry in formats:
        entry.setdefault("http_headers", {"User-Agent": USER_AGENT})
    best = formats[2]
    info = {
        "id": video_id,
        "title": song["title"],
        "formats": formats,
        "thumbnails": thumbnails(video_id),
        "thumbnail": site() + "/vi/" + video_id + "/default.jpg?size=hq",
        "description": "%s by %s" % (song["title"], song["artist"]),
        "channel_id": "UC" + hashlib.sha1(song["artist"].encode()).hexdigest()[:22],
        "channel_url": "https://www.youtube.com/channel/UC" + hashlib.sha1(song["artist"].encode()).hexdigest()[:22],
        "duration": song["seconds"],
        "view_count": views(song),
        "webpage_url": watch_url(video_id),
        "categories": ["Music"],
        "tags": [],
        "playable_in_embed": True,
        "live_status": "not_live",
        "channel": song["artist"],
        "uploader": song["artist"],
        "uploader_id": "@" + re.sub(r"\W+", "", song["artist"]),
        "track": song["title"],
        "artist": song["artist"],
        "artists": [song["artist"]],
        "creators": [song["artist"]],
        "album": song["genre"].title() + " Collection",
        "release_year": 2000 + int(hashlib.sha1(video_id.encode()).hexdigest()[:2], 16) % 26,
        "availability": "public",
        "extractor": "youtube",
        "extractor_key": "Youtube",
        "webpage_url_domain": "youtube.com",
        "playlist": playlist,
        "playlist_index": index,
        "display_id": video_id,
        "fulltitle": song["title"],
        "duration_string": "%d:%02d" % (song["seconds"] // 60, song["seconds"] % 60),
        "format_id": best["format_id"],
        "url": best["url"],
        "ext": best["ext"],
        "acodec": best["acodec"],
        "vcodec": "none",
        "abr": best["abr"],
        "protocol": best["protocol"],
        "http_headers": best["http_headers"],
        "downloader_options": best["downloader_options"],
        "cookies": best["cookies"],
        "_type": "video",
        "_version": {"version": version(), "release_git_head": None, "repository": "yt-dlp/yt-dlp"},
    }
    if available is not None:
        info["available_at"] = available
    chapters = json.loads(os.environ.get("TW_STANDIN_CHAPTERS") or "{}").get(video_id)
    if chapters:
        ends = [start for start, _ in chapters[1:]] + [float(song["seconds"])]
        info["chapters"] = [{"start_time": float(start), "title": title, "end_time": float(end)}
                            for (start, title), end in zip(chapters, ends)]
    return info


def version():
    return os.environ.get("TW_STANDIN_VERSION", DEFAULT_VERSION)


def parse_items(items, count):
    """--playlist-items "A-B", "A:B", "N" or "A,B,..." as 0-based indices."""
    chosen = []
    for piece in items.split(","):
        piece = piece.strip()
        match = re.fullmatch(r"(\d*)[-:](\d*)", piece)
        if match:
            first = int(match.group(1) or 1)
            last = int(match.group(2) or count)
            chosen.extend(range(first - 1, min(last, count)))
        elif piece.isdigit() and 0 < int(piece) <= count:
            chosen.append(int(piece) - 1)
    return chosen


def matching(songs, words):
    wanted = [w.casefold() for w in words.split()]
    return [s for s in songs if all(w in (s["title"] + " " + s["artist"]).casefold() for w in wanted)]


def normalised(name):
    return re.sub(r"[^a-z0-9]", "", name.casefold())


def resolve(address):
    """(kind, value): ("search", (count, words, music)), ("playlist", id) or ("video", id)."""
    match = re.fullmatch(r"ytsearch(\d*|all):(.*)", address, re.S)
    if match:
        count = match.group(1)
        return "search", (10**6 if count == "all" else int(count or 1), match.group(2), False)
    parts = urllib.parse.urlsplit(address)
    query = urllib.parse.parse_qs(parts.query)
    host = (parts.hostname or "").lower()
    if host.endswith("youtube.com") and parts.path == "/search" and "q" in query:
        return "search", (10**6, query["q"][0], True)
    if host.endswith("youtube.com") and parts.path == "/playlist" and "list" in query:
        return "playlist", query["list"][0]
    if host.endswith("youtube.com") and parts.path == "/watch" and "v" in query:
        return "video", query["v"][0]
    if host == "youtu.be" and len(parts.path) > 1:
        return "video", parts.path[1:]
    if re.fullmatch(r"[A-Za-z0-9_-]{11}", address):
        return "video", address
    return "unsupported", address


def find_song(songs, video_id):
    for song in songs:
        if song["id"] == video_id:
            return song
    return None


def check_video(video_id, args):
    if os.environ.get("TW_STANDIN_OFFLINE") == "1":
        fail(OFFLINE_LINE.format(id=video_id))
    with_cookies = "--cookies-from-browser" in args
    if not with_cookies and botcheck_applies(video_id):
        fail(BOTCHECK_LINE.format(id=video_id))
    if not with_cookies and video_id in env_list("TW_STANDIN_AGECHECK"):
        fail(AGECHECK_LINE.format(id=video_id))


def warn(args, video_id):
    if "--no-warnings" in args:
        return
    for name in env_list("TW_STANDIN_WARN"):
        if name in WARNINGS:
            sys.stderr.write(WARNINGS[name].format(id=video_id) + "\n")


def main(argv):
    log_call(argv)
    args = list(argv)
    if "--version" in args:
        print(version())
        return 0
    addresses = []
    if "--" in args:
        addresses = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    elif args and not args[-1].startswith("-"):
        addresses = [args[-1]]
    if not addresses:
        fail("Usage: yt-dlp [OPTIONS] URL [URL...]\n\nyt-dlp: error: You must provide at least one URL.", 2)
    # As yt-dlp: each address in turn, an error line for one that fails, the
    # others answered all the same; the exit code tells that one failed.
    code = 0
    for address in addresses:
        try:
            answer_address(address, args)
        except SystemExit as error:
            sys.stdout.flush()
            code = max(code, error.code if isinstance(error.code, int) else 1)
    return code


def answer_address(address, args):
    one_per_line = "-j" in args or "--dump-json" in args
    if not one_per_line and "-J" not in args and "--dump-single-json" not in args:
        fail("ERROR: this stand-in answers only -J and -j", 2)
    flat = "--flat-playlist" in args
    items = None
    if "--playlist-items" in args and args.index("--playlist-items") + 1 < len(args):
        items = args[args.index("--playlist-items") + 1]
    elif "-I" in args and args.index("-I") + 1 < len(args):
        items = args[args.index("-I") + 1]

    kind, value = resolve(address)
    if kind == "unsupported":
        fail("ERROR: Unsupported URL: " + address)
    if os.environ.get("TW_STANDIN_OFFLINE") == "1":
        if kind != "video":
            # As the real one does for a list it cannot read: the list's frame
            # with nothing in it on standard output, then the error and exit 1.
            print(json.dumps({"id": address, "title": address, "_type": "playlist", "entries": [None],
                              "webpage_url": address, "original_url": address, "playlist_count": 0}))
        fail(OFFLINE_LINE.format(id=value if kind == "video" else "search"))
    songs = catalogue()

    if kind == "video":
        song = find_song(songs, value)
        if song is None:
            fail("ERROR: [youtube] %s: Video unavailable. This video is not available" % value)
        check_video(value, args)
        warn(args, value)
        answer = video(song)
        answer["original_url"] = address
        print(json.dumps(answer, ensure_ascii=False), flush=True)
        return 0

    if kind == "search":
        count, words, music = value
        chosen = matching(songs, words)[:count]
        title = words
        playlist_id = words
        webpage = ("https://music.youtube.com/search?q=" + urllib.parse.quote_plus(words)) if music else None
    else:
        music = False
        genres = {normalised(s["genre"]): s["genre"] for s in songs}
        genre = genres.get(normalised(value))
        chosen = [s for s in songs if genre is None or s["genre"] == genre]
        title = (genre.title() + " Hits") if genre else "Every Song"
        playlist_id = value
        webpage = "https://www.youtube.com/playlist?list=" + urllib.parse.quote(value)
    indices = parse_items(items, len(chosen)) if items else range(len(chosen))
    picked = [(i + 1, chosen[i]) for i in indices]
    if not flat:
        for _, song in picked:
            check_video(song["id"], args)
    warn(args, picked[0][1]["id"] if picked else "search")
    entries = [flat_entry(song, music) if flat else video(song, title, index) for index, song in picked]
    for entry, (index, _) in zip(entries, picked):
        entry["playlist_index"] = index
    if one_per_line:
        for entry in entries:
            print(json.dumps(entry, ensure_ascii=False))
        return 0
    answer = {
        "id": playlist_id,
        "title": title,
        "_type": "playlist",
        "entries": entries,
        "webpage_url": webpage or address,
        "original_url": address,
        "playlist_count": len(chosen),
        "extractor": "youtube:search" if kind == "search" and not music else ("youtube:music:search_url" if music
                                                                            else "youtube:tab"),
        "extractor_key": "YoutubeSearch" if kind == "search" and not music else ("YoutubeMusicSearchURL" if music
                                                                               else "YoutubeTab"),
        "_version": {"version": version(), "release_git_head": None, "repository": "yt-dlp/yt-dlp"},
    }
    print(json.dumps(answer, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
