// The commands of tunewell-cli, each returning the process's exit code:
// 0 done, 1 the work failed, 2 the call or its input was refused.
#pragma once

struct TCliArgs;
class TCliEngine;

int RunCliCommand(const TCliArgs& args, TCliEngine& engine);
