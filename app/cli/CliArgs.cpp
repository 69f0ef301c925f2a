#include "CliArgs.h"

#include "ExtractorAnswer.h"
#include "FetchSettingKeys.h"
#include "FileNamePattern.h"
#include "Loudness.h"
#include "SiteOptions.h"

#include <QRegularExpression>

namespace {

// Flags from kFlags are not listed in Options; ParseCliArgs admits them through TakesFlags
// instead.
struct TCommandShape
{
    const char* Name;
    int MinOperands;
    int MaxOperands; // -1: any number
    QStringList Options;
};

const QStringList kDownloadOptions{
    QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),    QStringLiteral("bitrate"),
    QStringLiteral("dir"),   QStringLiteral("length"), QStringLiteral("loudness"), QStringLiteral("name")};
// The download archive: the file, and what to do with a song it holds.
const QStringList kArchiveOptions{QStringLiteral("archive"), QStringLiteral("archived")};

// What the extractor may borrow for addresses the site guards: a browser's cookies.
const QStringList kExtractorOptions{QStringLiteral("cookies-from-browser")};

// Options of the download commands that stand alone and take no value.
const QStringList kFlags{QStringLiteral("no-cover"), QStringLiteral("track-numbers"),
                         QStringLiteral("split-chapters")};
// Options of one command that stand alone: get's --all (every song of the
// page), follow's --list and --check.
const QStringList kCommandFlags{QStringLiteral("all"), QStringLiteral("list"), QStringLiteral("check")};

bool TakesFlags(const QString& command)
{
    return command == QLatin1String("download") || command == QLatin1String("get");
}

const QList<TCommandShape>& Shapes()
{
    static const QList<TCommandShape> shapes{
        {"search", 1, 1, QStringList{QStringLiteral("page"), QStringLiteral("via")} + kExtractorOptions},
        {"categories", 0, 0, {}},
        {"category", 1, 1, {QStringLiteral("page")}},
        {"download", 1, -1, kDownloadOptions + kArchiveOptions + kExtractorOptions},
        {"get", 1, 1,
         kDownloadOptions + kArchiveOptions + kExtractorOptions +
             QStringList{QStringLiteral("pick"), QStringLiteral("page"), QStringLiteral("all")}},
        {"follow",
         0,
         1,
         {QStringLiteral("dir"), QStringLiteral("bitrate"), QStringLiteral("name"), QStringLiteral("list"),
          QStringLiteral("check"), QStringLiteral("archive")}},
        {"unfollow", 1, 1, {}},
        {"config", 2, 3, {}},
        {"paths", 0, 0, {}},
        {"extractor", 1, 1, {}},
        {"help", 0, 1, {}},
        {"version", 0, 0, {}},
    };
    return shapes;
}

// Options whose value must be a whole number, with the least value allowed.
const QMap<QString, int>& NumericOptions()
{
    static const QMap<QString, int> numeric{{QStringLiteral("page"), 1},
                                            {QStringLiteral("pick"), 1},
                                            {QStringLiteral("bitrate"), 0},
                                            {QStringLiteral("length"), 0}};
    return numeric;
}

bool CheckValue(const QString& name, const QString& value, QString* error)
{
    const auto numeric = NumericOptions().constFind(name);
    if (numeric != NumericOptions().constEnd()) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < *numeric) {
            *error = QStringLiteral("--%1 needs a whole number of at least %2").arg(name).arg(*numeric);
            return false;
        }
        if (name == QLatin1String("bitrate") && n != 0 && n != 64 && n != 128 && n != 192 && n != 320) {
            *error = QStringLiteral("--bitrate is one of 64, 128, 192, 320 and best (or 0)");
            return false;
        }
    }
    if (name == QLatin1String("loudness")) {
        TLoudnessMode mode;
        if (!ParseLoudnessMode(value, mode)) {
            *error = QStringLiteral("--loudness is tag, level or off");
            return false;
        }
    }
    if (name == QLatin1String("name")) {
        const QString problem = FileNamePattern::Problem(value);
        if (!problem.isEmpty()) {
            *error = QStringLiteral("--name: ") + problem;
            return false;
        }
    }
    if (name == QLatin1String("archive") && value.isEmpty()) {
        *error = QStringLiteral("--archive needs a file");
        return false;
    }
    if (name == QLatin1String("archived") && value != QLatin1String("skip") &&
        value != QLatin1String("again")) {
        *error = QStringLiteral("--archived is skip or again");
        return false;
    }
    if (name == QLatin1String("cookies-from-browser")) {
        if (const std::optional<QString> problem =
                SettingValueProblem(FetchKey::ExtractorCookiesFromBrowser, value.trimmed());
            problem || value.trimmed().isEmpty()) {
            *error = QStringLiteral("--cookies-from-browser: ") +
                     problem.value_or(QStringLiteral("needs a browser, NAME or NAME:PROFILE"));
            return false;
        }
    }
    if (name == QLatin1String("dir") && value.isEmpty()) {
        *error = QStringLiteral("--dir needs a folder");
        return false;
    }
    return true;
}

} // namespace

// An absent option yields an empty string, which toInt rejects, so the fallback is returned. A
// stored 0 is a proper value and is returned as 0.
int TCliArgs::IntOption(const QString& name, int fallback) const
{
    bool ok = false;
    const int n = Options.value(name).toInt(&ok);
    return ok ? n : fallback;
}

std::optional<TCliArgs> ParseCliArgs(const QStringList& arguments, QString* error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (arguments.isEmpty()) {
        *error = QStringLiteral("no command given");
        return std::nullopt;
    }
    TCliArgs args;
    args.Command = arguments.first();
    // "--help" anywhere before "--" asks for the usage (of the command, when one is named).
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            args.Command = QStringLiteral("help");
            if (arguments.first() != arg && CliUsage(arguments.first()) != CliUsage())
                args.Operands = QStringList{arguments.first()};
            return args;
        }
    }
    if (args.Command == QLatin1String("--version"))
        args.Command = QStringLiteral("version");
    const TCommandShape* shape = nullptr;
    for (const TCommandShape& s : Shapes()) {
        if (args.Command == QLatin1String(s.Name))
            shape = &s;
    }
    if (!shape) {
        *error = QStringLiteral("unknown command: ") + args.Command;
        return std::nullopt;
    }
    bool operandsOnly = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (operandsOnly || !arg.startsWith(QLatin1String("--"))) {
            args.Operands.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            operandsOnly = true;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        } else if (kFlags.contains(name) || kCommandFlags.contains(name)) {
            value = QStringLiteral("1");
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            *error = QStringLiteral("--%1 needs a value").arg(name);
            return std::nullopt;
        }
        if (!shape->Options.contains(name) && !(kFlags.contains(name) && TakesFlags(args.Command))) {
            *error = QStringLiteral("%1 has no option --%2").arg(args.Command, name);
            return std::nullopt;
        }
        if (args.Options.contains(name)) {
            *error = QStringLiteral("--%1 given twice").arg(name);
            return std::nullopt;
        }
        // "best (VBR)" is stored as the bit rate 0.
        if (name == QLatin1String("bitrate") && value == QLatin1String("best"))
            value = QStringLiteral("0");
        if (!CheckValue(name, value, error))
            return std::nullopt;
        args.Options.insert(name, value);
    }
    const int n = int(args.Operands.size());
    if (n < shape->MinOperands || (shape->MaxOperands >= 0 && n > shape->MaxOperands)) {
        *error = QStringLiteral("wrong number of operands for ") + args.Command;
        return std::nullopt;
    }
    if (args.Command == QLatin1String("download")) {
        // An identifier is appended to the site's address: it may not add to the query or the path.
        // An http(s) address goes to the extractor whole.
        static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
        for (const QString& operand : std::as_const(args.Operands)) {
            if (!id.match(operand).hasMatch() && !IsWebAddress(operand)) {
                *error = QStringLiteral("not a video identifier or http(s) address: ") + operand;
                return std::nullopt;
            }
        }
    }
    if (args.Has(QStringLiteral("all"))) {
        // Each song of the page keeps its own title and length.
        for (const char* single : {"pick", "title", "length"}) {
            if (args.Has(QLatin1String(single))) {
                *error = QStringLiteral("--all and --%1 exclude each other").arg(QLatin1String(single));
                return std::nullopt;
            }
        }
    }
    if (args.Command == QLatin1String("follow") || args.Command == QLatin1String("unfollow")) {
        const bool list = args.Has(QStringLiteral("list"));
        const bool check = args.Has(QStringLiteral("check"));
        // What is remembered goes with the list; a check takes what each list says.
        const QStringList remembered{QStringLiteral("dir"), QStringLiteral("bitrate"),
                                     QStringLiteral("name")};
        const bool remembers = std::any_of(remembered.cbegin(), remembered.cend(),
                                           [&args](const QString& o) { return args.Has(o); });
        if (list && (check || n > 0 || remembers || args.Options.size() > 1)) {
            *error = QStringLiteral("follow --list takes nothing else");
            return std::nullopt;
        }
        if (check && remembers) {
            *error = QStringLiteral("follow --check takes the folder, bit rate and pattern each list has");
            return std::nullopt;
        }
        if (!list && !check) {
            if (n == 0) {
                *error = QStringLiteral("follow URL [--dir DIR], follow --list or follow --check [URL]");
                return std::nullopt;
            }
            if (args.Has(QStringLiteral("archive"))) {
                *error = QStringLiteral("--archive goes with follow --check");
                return std::nullopt;
            }
        }
        if (n == 1 && !IsWebAddress(args.Operands.first())) {
            *error = QStringLiteral("not an http(s) address: ") + args.Operands.first();
            return std::nullopt;
        }
    }
    if (args.Has(QStringLiteral("track-numbers"))) {
        // Numbers follow a list's own order, which a search's results do not have.
        const bool oneList = n == 1 && IsWebAddress(args.Operands.first());
        const bool wholeList = args.Command == QLatin1String("get") ? args.Has(QStringLiteral("all")) : true;
        if (!oneList || !wholeList) {
            *error = QStringLiteral(
                "--track-numbers numbers the songs of one list: get URL --all or download URL");
            return std::nullopt;
        }
    }
    if (args.Command == QLatin1String("help") && n == 1 && CliUsage(args.Operands.first()) == CliUsage()) {
        *error = QStringLiteral("no help for ") + args.Operands.first();
        return std::nullopt;
    }
    if (args.Command == QLatin1String("extractor")) {
        const QString verb = args.Operands.first();
        if (verb != QLatin1String("status") && verb != QLatin1String("update") &&
            verb != QLatin1String("runtime")) {
            *error = QStringLiteral("extractor status, extractor update or extractor runtime");
            return std::nullopt;
        }
    }
    if (args.Command == QLatin1String("config")) {
        const QString verb = args.Operands.first();
        if (!((verb == QLatin1String("get") && n == 2) || (verb == QLatin1String("set") && n == 3))) {
            *error = QStringLiteral("config get KEY or config set KEY VALUE");
            return std::nullopt;
        }
    }
    return args;
}

QString CliUsage(const QString& command)
{
    static const QList<QPair<QString, QString>> lines{
        {QStringLiteral("search"),
         QStringLiteral("tunewell-cli search TEXT [--page N] [--via extractor]\n"
                        "                    [--cookies-from-browser NAME[:PROFILE]]\n")},
        {QStringLiteral("categories"), QStringLiteral("tunewell-cli categories\n")},
        {QStringLiteral("category"), QStringLiteral("tunewell-cli category ID|hot [--page N]\n")},
        {QStringLiteral("download"),
         QStringLiteral(
             "tunewell-cli download ID|URL... [--title T] [--artist A] [--album B]\n"
             "                    [--bitrate 64|128|192|320|best] [--dir DIR] [--length SECONDS]\n"
             "                    [--no-cover] [--loudness tag|level|off] [--track-numbers]\n"
             "                    [--split-chapters]   (a video with chapters: one MP3 per chapter,\n"
             "                    in a folder named as the song, with an .m3u8 of them)\n"
             "                    [--name PATTERN]   ({title} {artist} {album} {id} {date}, / for folders)\n"
             "                    (without --title the file is named after the song's title)\n"
             "                    [--archive FILE [--archived skip|again]]\n"
             "                    [--cookies-from-browser NAME[:PROFILE]]   (for songs the site guards\n"
             "                    with a bot or sign-in check; the cookies stay in the browser)\n")},
        {QStringLiteral("get"),
         QStringLiteral("tunewell-cli get TEXT|URL [--page N] [--pick N | --all] [download options]\n"
                        "                    (--all: every song of the page, with an .m3u8 playlist)\n"
                        "                    (--track-numbers with a list's URL: track n/N, album = the "
                        "list's name)\n")},
        {QStringLiteral("follow"),
         QStringLiteral(
             "tunewell-cli follow URL [--dir DIR] [--bitrate 64|128|192|320|best] [--name PATTERN]\n"
             "                    | follow --list | follow --check [URL] [--archive FILE]\n"
             "                    (--check: each list's new entries saved, its .m3u8 rewritten)\n")},
        {QStringLiteral("unfollow"), QStringLiteral("tunewell-cli unfollow URL   (its saved songs stay)\n")},
        {QStringLiteral("config"), QStringLiteral("tunewell-cli config get KEY | config set KEY VALUE\n")},
        {QStringLiteral("paths"), QStringLiteral("tunewell-cli paths\n")},
        {QStringLiteral("extractor"),
         QStringLiteral(
             "tunewell-cli extractor status | extractor update | extractor runtime\n"
             "                    (update: the extractor's current release, checked; runtime: deno)\n")},
        {QStringLiteral("help"), QStringLiteral("tunewell-cli help [COMMAND] | --help | --version\n")},
    };
    QString text;
    for (const auto& [name, usage] : lines) {
        if (command.isEmpty() || command == name)
            text += (text.isEmpty() ? QStringLiteral("usage: ") : QStringLiteral("       ")) + usage;
    }
    return text.isEmpty() ? CliUsage() : text;
}
