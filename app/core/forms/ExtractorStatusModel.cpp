#include "ExtractorStatusModel.h"

#include "AppSettingKeys.h"
#include "AppText.h"
#include "KTSettings.h"

#include <QDir>

using namespace ExtractorChoice;

namespace {

QString StepText(TExtractorInstaller::TStep step, const QString& name)
{
    using S = TExtractorInstaller::TStep;
    switch (step) {
    case S::Download:
        return AppText(QStringLiteral("Extractor.StepDownload"), QStringLiteral("Downloading {1}"))
            .replace(QLatin1String("{1}"), name);
    case S::Signature:
        return AppText(QStringLiteral("Extractor.StepSignature"), QStringLiteral("Checking the signature"));
    case S::Checksum:
        return AppText(QStringLiteral("Extractor.StepChecksum"), QStringLiteral("Checking the checksum"));
    case S::Unpack:
        return AppText(QStringLiteral("Extractor.StepUnpack"), QStringLiteral("Unpacking"));
    case S::Try:
        return AppText(QStringLiteral("Extractor.StepTry"), QStringLiteral("Trying the new release"));
    case S::Install:
        return AppText(QStringLiteral("Extractor.StepInstall"), QStringLiteral("Installing"));
    }
    return {};
}

} // namespace

TExtractorStatusModel::TExtractorStatusModel(QObject* parent) : QObject(parent) {}

TExtractorStatusModel::~TExtractorStatusModel() = default;

void TExtractorStatusModel::Refresh()
{
    if (FCheck && FCheck->Busy())
        return;
    FCheck = std::make_unique<TExtractorCheck>();
    connect(FCheck.get(), &TExtractorCheck::Finished, this, &TExtractorStatusModel::CheckDone);
    FCheck->Start();
}

void TExtractorStatusModel::CheckDone()
{
    FFacts = FCheck->Facts();
    emit Changed();
    if (FFinishPending) {
        FFinishPending = false;
        emit Finished(FPendingOk, FPendingMessage);
    }
}

bool TExtractorStatusModel::Busy() const
{
    return (FInstaller && FInstaller->Busy()) || FFinishPending;
}

void TExtractorStatusModel::GetCurrent()
{
    StartInstall(TExtractorInstaller::TWhat::Extractor);
}

void TExtractorStatusModel::GetRuntime()
{
    StartInstall(TExtractorInstaller::TWhat::Runtime);
}

void TExtractorStatusModel::StartInstall(TExtractorInstaller::TWhat what)
{
    if (Busy())
        return;
    FWhat = what;
    FInstaller = std::make_unique<TExtractorInstaller>();
    FInstaller->OnProgress = [this](TExtractorInstaller::TStep step, const QString& name, qint64 done,
                                    qint64 total) {
        emit Progress(StepText(step, name), total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : -1);
    };
    FInstaller->OnFinished = [this](const TInstallOutcome& outcome) { Installed(outcome); };
    if (what == TExtractorInstaller::TWhat::Extractor)
        GetSettings()->SetSettingstring(AppKey::ExtractorLastCheck,
                                        QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    FInstaller->Start(what);
}

void TExtractorStatusModel::Installed(const TInstallOutcome& outcome)
{
    const bool runtime = FWhat == TExtractorInstaller::TWhat::Runtime;
    QString message;
    if (!outcome.Ok) {
        message = runtime ? AppText(QStringLiteral("Extractor.RuntimeRefused"),
                                    QStringLiteral("deno was not installed: {1}"))
                          : AppText(QStringLiteral("Extractor.UpdateRefused"),
                                    QStringLiteral("The extractor was not updated: {1}"));
        message.replace(QLatin1String("{1}"), outcome.Reason);
    } else if (outcome.AlreadyCurrent) {
        message = AppText(QStringLiteral("Extractor.AlreadyCurrent"),
                          QStringLiteral("The current release is already installed: {1}"))
                      .replace(QLatin1String("{1}"), QDir::toNativeSeparators(outcome.Path));
    } else {
        message = runtime ? AppText(QStringLiteral("Extractor.RuntimeInstalled"),
                                    QStringLiteral("deno {1} is installed: {2}"))
                          : AppText(QStringLiteral("Extractor.Installed"),
                                    QStringLiteral("yt-dlp {1} is installed: {2}"));
        message.replace(QLatin1String("{1}"), outcome.Version)
            .replace(QLatin1String("{2}"), QDir::toNativeSeparators(outcome.Path));
    }
    FFinishPending = true;
    FPendingOk = outcome.Ok;
    FPendingMessage = message;
    // The installer goes from the event loop: this is its own handler.
    FInstaller.release()->deleteLater();
    Refresh();
}

QString TExtractorStatusModel::PathText() const
{
    return QDir::toNativeSeparators(FFacts.Path.isEmpty() ? FFacts.Program : FFacts.Path);
}

QString TExtractorStatusModel::VersionText() const
{
    return FFacts.Version.isEmpty() ? QStringLiteral("-") : FFacts.Version;
}

QString TExtractorStatusModel::StateText() const
{
    if (!FFacts.Known)
        return AppText(QStringLiteral("Extractor.StateChecking"), QStringLiteral("checking..."));
    switch (FFacts.State) {
    case TState::Current:
        return AppText(QStringLiteral("Extractor.StateCurrent"), ExtractorChoice::StateText(TState::Current));
    case TState::TooOld:
        return AppText(QStringLiteral("Extractor.StateTooOld"), ExtractorChoice::StateText(TState::TooOld));
    case TState::NoRuntime:
        return AppText(QStringLiteral("Extractor.StateNoRuntime"),
                       ExtractorChoice::StateText(TState::NoRuntime));
    case TState::NotFound:
        return AppText(QStringLiteral("Extractor.StateNotFound"),
                       ExtractorChoice::StateText(TState::NotFound));
    }
    return {};
}

QString TExtractorStatusModel::ButtonText() const
{
    if (FFacts.Known && FFacts.Source == TSource::Managed)
        return AppText(QStringLiteral("Extractor.CheckUpdates"), QStringLiteral("Check for updates"));
    return AppText(QStringLiteral("Extractor.GetCurrent"), QStringLiteral("Get the current extractor"));
}

bool TExtractorStatusModel::NeedsAttention() const
{
    return FFacts.Known && (FFacts.State == TState::NotFound || FFacts.State == TState::TooOld);
}

bool TExtractorStatusModel::OffersRuntime() const
{
    return FFacts.Known && FFacts.State == TState::NoRuntime;
}

QString TExtractorStatusModel::RuntimeText() const
{
    if (!FFacts.RuntimeFound)
        return AppText(QStringLiteral("Extractor.NoRuntime"), QStringLiteral("none found"));
    return RuntimeName(FFacts.RuntimeKind) + QLatin1Char(' ') + FFacts.RuntimeVersion + QStringLiteral(" (") +
           QDir::toNativeSeparators(FFacts.RuntimePath) + QLatin1Char(')');
}

bool TExtractorStatusModel::WeeklyCheckOn()
{
    return GetSettings()->GetSetting(AppKey::ExtractorWeeklyCheck);
}

void TExtractorStatusModel::SetWeeklyCheck(bool on)
{
    GetSettings()->SetSetting(AppKey::ExtractorWeeklyCheck, on);
}

bool TExtractorStatusModel::CheckDue(bool on, const QDateTime& last, const QDateTime& now)
{
    if (!on)
        return false;
    // A time ahead of now (a clock put back) counts as never checked.
    return !last.isValid() || last > now || last.secsTo(now) >= 7 * 24 * 3600;
}

bool TExtractorStatusModel::StartWeeklyCheckIfDue(const QDateTime& now)
{
    const QDateTime last =
        QDateTime::fromString(GetSettings()->GetSettingString(AppKey::ExtractorLastCheck), Qt::ISODate);
    // Only the program's own copy is kept current on its own; another one the
    // person chose stays theirs.
    if (Busy() || !FFacts.Known || FFacts.Source != TSource::Managed || !CheckDue(WeeklyCheckOn(), last, now))
        return false;
    GetCurrent();
    return true;
}

bool TExtractorStatusModel::TakeStartNotice()
{
    TKTSettings* settings = GetSettings();
    if (!NeedsAttention() || settings->GetSettingBool(AppKey::ExtractorNoticeShown))
        return false;
    settings->SetSettingBool(AppKey::ExtractorNoticeShown, true);
    return true;
}
