#include "SearchFrame.h"

#include "KTForm.h"

#include "ui_SearchFrame.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
const QColor kHintColor(128, 128, 128);
// Typed text takes the skin's text colour: a fixed black would vanish on a dark skin.
const QColor kTextColor;
} // namespace

void TKeywordComboBox::showPopup()
{
    emit DropDown();
    QComboBox::showPopup();
}

TfrmSearchFrame::TfrmSearchFrame(const IAppStrings& strings, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmSearchFrame>()), FStrings(strings)
{
    ui->setupUi(this);
    AttachFormTranslator(this);
    ui->cbKeyword->completer()->setCompletionMode(QCompleter::InlineCompletion);
    ui->cbKeyword->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // The box is its line's focus proxy: focus arrives at either, depending on the click.
    ui->cbKeyword->installEventFilter(this);
    ui->cbKeyword->lineEdit()->installEventFilter(this);
    connect(ui->cbKeyword, &TKeywordComboBox::DropDown, this, &TfrmSearchFrame::cbKeywordDropDown);
    connect(ui->cbKeyword, qOverload<int>(&QComboBox::activated), this, &TfrmSearchFrame::cbKeywordClick);
    // Typing over the selected hint makes real text.
    connect(ui->cbKeyword->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        FSelectHintOnEnter = false;
        if (text != FShownHint)
            SetTextColor(kTextColor);
    });
    connect(ui->cbKeyword->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { emit SearchRequested(ui->cbKeyword->currentText()); });

    LoadKeywords();
    if (ui->cbKeyword->currentText().isEmpty())
        ShowHint();
}

TfrmSearchFrame::~TfrmSearchFrame() = default;

QString TfrmSearchFrame::Keyword() const
{
    return ui->cbKeyword->currentText();
}

void TfrmSearchFrame::SetKeyword(const QString& aKeyword)
{
    ui->cbKeyword->setEditText(aKeyword);
}

void TfrmSearchFrame::SaveKeyword(const QString& aKeyword)
{
    FHistory.SaveKeyword(aKeyword);
}

void TfrmSearchFrame::LoadKeywords()
{
    // Refilling the list must not change what the box shows.
    const QString text = ui->cbKeyword->currentText();
    ui->cbKeyword->clear();
    ui->cbKeyword->addItems(FHistory.LoadKeywords());
    ui->cbKeyword->setEditText(text);
}

void TfrmSearchFrame::ClearKeyword()
{
    FHistory.ClearKeyword();
}

void TfrmSearchFrame::RetranslateHint()
{
    if (!FShownHint.isEmpty() && ui->cbKeyword->currentText() == FShownHint)
        ShowHint();
}

QWidget* TfrmSearchFrame::KeywordBox() const
{
    return ui->cbKeyword;
}

void TfrmSearchFrame::FocusKeyword()
{
    // The hint stays to be read, selected, so the first key typed replaces it.
    FSelectHintOnEnter = true;
    ui->cbKeyword->setFocus(Qt::OtherFocusReason);
}

bool TfrmSearchFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->cbKeyword || watched == ui->cbKeyword->lineEdit()) {
        if (event->type() == QEvent::FocusIn)
            cbKeywordEnter();
        else if (event->type() == QEvent::MouseButtonPress && watched == ui->cbKeyword->lineEdit() &&
                 ui->cbKeyword->currentText() == Hint()) {
            // A click into the box is an entry, also when the focus was there already.
            FSelectHintOnEnter = false;
            cbKeywordEnter();
        } else if (event->type() == QEvent::FocusOut)
            cbKeywordExit();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSearchFrame::cbKeywordEnter()
{
    if (FSelectHintOnEnter && ui->cbKeyword->currentText() == Hint()) {
        ui->cbKeyword->lineEdit()->selectAll();
        return;
    }
    if (ui->cbKeyword->currentText() == Hint()) {
        ui->cbKeyword->setEditText(QString());
        SetTextColor(kTextColor);
    }
}

void TfrmSearchFrame::cbKeywordExit()
{
    FSelectHintOnEnter = false;
    // The list taking the focus is no exit from the box.
    if (ui->cbKeyword->view()->isVisible())
        return;
    if (ui->cbKeyword->currentText().isEmpty())
        ShowHint();
}

void TfrmSearchFrame::cbKeywordDropDown()
{
    const int count = ui->cbKeyword->count();
    if (count == 0 || ui->cbKeyword->itemText(count - 1) != ClearRecent()) {
        // The first item of an empty list would become the box's text.
        const QString text = ui->cbKeyword->currentText();
        QSignalBlocker quiet(ui->cbKeyword);
        ui->cbKeyword->addItem(ClearRecent());
        if (count == 0)
            ui->cbKeyword->setCurrentIndex(-1);
        ui->cbKeyword->setEditText(text);
    }
}

void TfrmSearchFrame::cbKeywordClick(int index)
{
    if (ui->cbKeyword->itemText(index) != ClearRecent()) {
        SetTextColor(kTextColor);
        return;
    }
    ClearKeyword();
    LoadKeywords();
    ui->cbKeyword->setEditText(QString());
    SetTextColor(kTextColor);
}

void TfrmSearchFrame::ShowHint()
{
    FShownHint = Hint();
    ui->cbKeyword->setEditText(FShownHint);
    SetTextColor(kHintColor);
}

void TfrmSearchFrame::SetTextColor(const QColor& color)
{
    // Skins are style sheets, so the colour is one too; it wins over the skin's for this line only.
    // A sheet of its own would also give the line the skin's box padding and border, which
    // leave no room for the text inside the box.
    ui->cbKeyword->lineEdit()->setStyleSheet(
        color.isValid() ? QStringLiteral("color: %1; padding: 0; border: none; background: transparent;")
                              .arg(color.name())
                        : QString());
}

QString TfrmSearchFrame::Hint() const
{
    return FStrings.GetAppString(QStringLiteral("Text.BlankKeyWord"));
}

QString TfrmSearchFrame::ClearRecent() const
{
    return FStrings.GetAppString(QStringLiteral("Text.ClearRecent"));
}
