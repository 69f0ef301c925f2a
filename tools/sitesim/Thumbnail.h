// The site's video thumbnails: a JPEG per video, 480x360. The middle
// 360x360 square has a colour of its own per video; the bands left and right
// of it are red, so a picture cut to its centre square shows no red.
#pragma once

#include "ReplySender.h"

#include <string>

namespace SitePages {

// kind: "" for the picture, "missing" for a 404, "broken" for bytes that
// are no picture, sent as image/jpeg.
TReply Thumbnail(const std::string& id, const std::string& kind);

} // namespace SitePages
