// The update service's answer: name=value lines carrying the magic word, the
// outcome, and remote setting changes. Only settings that describe the remote
// site may change this way (addresses, patterns, pages, banners, the
// extractor version the site needs), never a folder, a program, a key or a
// local path.
#pragma once

#include <QString>

class TKTSettings;

struct TKTUpdateOutcome
{
    bool Accepted = false; // the magic word matched
    int Result = 0;        // 1: a newer version exists; 0: current
    QString Info;
    QString Page;
};

class TKTUpdateAnswer
{
public:
    // Checks the magic word and, when it matches, stores the answer's banner and
    // setting lines and counts the answer in "Update.Times".
    static TKTUpdateOutcome Apply(const QString& answer, TKTSettings& settings);
    // Whether an update answer may write this setting with this value.
    static bool IsRemoteSettingAllowed(const QString& name, const QString& value);
};
