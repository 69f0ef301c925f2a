// TKTWebBanner: an embedded page showing a named banner — its remote page
// from the cache when fetched before, its local fallback otherwise — whose
// links go through the engine's link handling first.
#pragma once

#include <QUrl>
#include <QWebEngineView>

#include <functional>

class TKTWebPage;

class TKTWebBanner : public QWebEngineView
{
    Q_OBJECT
public:
    explicit TKTWebBanner(QWidget* parent = nullptr);
    ~TKTWebBanner() override;

    QString BannerName() const { return FBannerName; }
    void SetBannerName(const QString& name) { FBannerName = name; }
    // The address shown last.
    QString URL() const { return FURL; }
    // For the host form: answers whether to cancel a navigation.
    std::function<bool(const QUrl& url)> OnUserBeforeNavigate2;

    void Loaded();
    void UpdateBanner();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString FBannerName;
    QString FURL;
    QString FCacheAddress;
    TKTWebPage* FPage;
};
