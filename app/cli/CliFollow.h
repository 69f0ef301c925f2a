// The follow and unfollow commands: remember a playlist with its folder, bit
// rate and pattern, list the followed ones, forget one, and (--check) read
// each and save the entries not saved yet, with its .m3u8 kept in order.
#pragma once

struct TCliArgs;
class TCliEngine;

int FollowCommand(const TCliArgs& args, TCliEngine& engine);
int UnfollowCommand(const TCliArgs& args);
