// A program's release files from a folder (--release-dir DIR), laid out as
// the extractor's publisher does: /release/latest/download/NAME answers with
// a redirect to /release/download/NAME, which sends DIR/NAME. A file
// DIR/NAME.fault holding a word of ReplySender's "fault" makes NAME's answer
// misbehave that way (a release cut short, a dead mirror).
#pragma once

#include <httplib.h>

#include <string>

void AddReleaseRoutes(httplib::Server& server, const std::string& folder);
