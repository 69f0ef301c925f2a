// TfrmExtractorPanel: the extractor's path, version and state, the button
// that gets or updates its release (and deno when no runtime is found), the
// progress of that, and the weekly check. Thin over TExtractorStatusModel.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmExtractorPanel;
}
class TExtractorStatusModel;

class TfrmExtractorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmExtractorPanel(QWidget* parent = nullptr);
    ~TfrmExtractorPanel() override;

    TExtractorStatusModel& Model() { return *FModel; }
    // The weekly check's box as the person left it; stored by the caller.
    bool WeeklyCheck() const;
    void SaveWeeklyCheck() const;

private:
    void Show();
    void ShowProgress(const QString& step, int percent);
    void ShowFinished(bool ok, const QString& message);

    std::unique_ptr<Ui::TfrmExtractorPanel> ui;
    std::unique_ptr<TExtractorStatusModel> FModel;
};
