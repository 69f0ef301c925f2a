#include "KTEngineFlags.h"

#include <QtGlobal>

namespace {

// "--name=value", "-name" and "--name" all name "name".
QByteArray SwitchName(const QByteArray& flag)
{
    int start = 0;
    while (start < flag.size() && flag.at(start) == '-')
        ++start;
    const int equals = flag.indexOf('=', start);
    return flag.mid(start, equals < 0 ? -1 : equals - start);
}

} // namespace

QByteArray MergeEngineFlags(const QByteArray& userFlags, const QByteArrayList& ours)
{
    QByteArrayList names;
    // The engine splits the variable at spaces, and so do we.
    for (const QByteArray& flag : userFlags.split(' '))
        if (flag.startsWith('-'))
            names.append(SwitchName(flag));
    QByteArray merged = userFlags.trimmed();
    for (const QByteArray& flag : ours) {
        if (names.contains(SwitchName(flag)))
            continue;
        if (!merged.isEmpty())
            merged += ' ';
        merged += flag;
    }
    return merged;
}

QByteArrayList ProgramEngineFlags()
{
    return {
        // The preview starts playing when a Play link is clicked in another
        // view, which the engine does not count as a gesture on the player page.
        QByteArrayLiteral("--autoplay-policy=no-user-gesture-required"),
        // The program's own pages (welcome, results, categories, the player)
        // share one renderer, a process's memory less. The site's own pages
        // are on a profile of their own (SitePageProfile), which the engine
        // never puts into a renderer of another's.
        QByteArrayLiteral("--renderer-process-limit=1"),
    };
}

void ApplyProgramEngineFlags()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            MergeEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), ProgramEngineFlags()));
}
