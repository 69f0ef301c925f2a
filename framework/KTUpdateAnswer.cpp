#include "KTUpdateAnswer.h"

#include "KTDebugLog.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTUtils.h"

#include <QRegularExpression>

namespace {

const QString kTag = QStringLiteral("KTUpdate");
// Every stored value is read at each start; no real setting comes near this.
constexpr qsizetype kMaxValueBytes = 4096;

bool IsWebAddress(const QString& value)
{
    return StartsWithText(value, QStringLiteral("http://")) ||
           StartsWithText(value, QStringLiteral("https://"));
}

} // namespace

bool TKTUpdateAnswer::IsRemoteSettingAllowed(const QString& name, const QString& value)
{
    // Addresses the program opens or fetches: web addresses only.
    static const QRegularExpression addressKeys(
        QStringLiteral("^(URL\\..+|SearchKeyURL|DownloadURL|WatchURL|GetInfoURL|FLVGetVideoURI|c_\\d+_url|"
                       "Banner\\.[^.]+\\.(RemoteURLA|URLA|RemoteURL|URL))$"),
        QRegularExpression::CaseInsensitiveOption);
    // How the site's pages are read: patterns and their companions.
    static const QRegularExpression patternKeys(
        QStringLiteral("^(Pattern\\..+|c_pattern_.+|c_\\d+_name|categories_count|c_pages|c_pagetitle|"
                       "WatchPattern\\d*|FLVSplitStr|FLVNeedDecode|GetMethod)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return false;
    if (value.toUtf8().size() > kMaxValueBytes)
        return false;
    // One answer must not choose where the next answer comes from.
    if (name.compare(QLatin1String("URL.Update"), Qt::CaseInsensitive) == 0)
        return false;
    if (addressKeys.match(name).hasMatch())
        return value.isEmpty() || IsWebAddress(value);
    // The extractor release the site needs: a plain version, which the reader
    // takes only where it raises the shipped one.
    if (name.compare(QLatin1String("Extractor.MinVersion"), Qt::CaseInsensitive) == 0) {
        static const QRegularExpression version(
            QStringLiteral("^\\d{4}\\.\\d{1,2}\\.\\d{1,2}(\\.\\d{1,9})?$"));
        return version.match(value).hasMatch();
    }
    // The stream address format: either the site's own base ("%s" first, filled
    // from the watch page) or a web address.
    if (name.compare(QLatin1String("FLVURLFormat"), Qt::CaseInsensitive) == 0)
        return value.isEmpty() || value.startsWith(QLatin1String("%s")) || IsWebAddress(value);
    return patternKeys.match(name).hasMatch();
}

TKTUpdateOutcome TKTUpdateAnswer::Apply(const QString& answer, TKTSettings& settings)
{
    TNameValueList lines;
    lines.SetText(answer);
    TKTUpdateOutcome outcome;
    if (lines.Value(QStringLiteral("magicword"))
            .compare(settings.GetSettingString(KTKey::AppMagicWord), Qt::CaseInsensitive) != 0)
        return outcome;
    outcome.Accepted = true;

    settings.BeginUpdate();
    for (int i = 0; i < lines.Count(); ++i) {
        const QString name = lines.Name(i);
        QString setting;
        if (StartsWithText(name, KTKey::BannerPrefix))
            setting = name;
        else if (StartsWithText(name, QStringLiteral("__MODIFY__.")))
            setting = name.mid(11);
        else
            continue;
        const QString value = lines.ValueFromIndex(i);
        if (!IsRemoteSettingAllowed(setting, value)) {
            KTDebugLog::Log(QStringLiteral("Ignored remote setting ") + setting, kTag);
            continue;
        }
        settings.SetSettingstring(setting, value);
    }
    settings.SetSettingInteger(KTKey::UpdateTimes, settings.GetSettingInteger(KTKey::UpdateTimes) + 1);
    settings.EndUpdate();

    outcome.Result = StrToIntDefault(lines.Value(QStringLiteral("Result")), 0);
    outcome.Info = lines.Value(QStringLiteral("info"));
    // The page is opened by the desktop: a web address, never a local file or program.
    const QString page = lines.Value(QStringLiteral("page"));
    outcome.Page = IsWebAddress(page) ? page : QString();
    return outcome;
}
