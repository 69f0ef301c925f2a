// tunewell-cli extractor status|update|runtime: the extractor's path,
// version and state; getting its current release, or the deno runtime.
#pragma once

struct TCliArgs;

int ExtractorCommand(const TCliArgs& args);
