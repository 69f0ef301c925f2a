/*
 * Builds the whole about box in the constructor, at fixed pixel positions and without a layout.
 * The logo is settled first, because its height shifts the text and links, and the final height
 * places the support link and the button. Texts and addresses come from the engine, so it must
 * exist before the form and outlive it. A click on a link goes back to the engine's ShowPageByURL.
 */
#include "KTAboutForm.h"

#include "KTEngineCore.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// The design height includes a logo of kLogoHeight; the constructor corrects it for the picture
// really found.
constexpr int kDesignWidth = 373;
constexpr int kDesignHeight = 293;
constexpr int kLogoHeight = 65;
} // namespace

TfrmKTAboutForm::TfrmKTAboutForm(TKTEngineCore* engine, QWidget* owner) : QDialog(owner), FEngine(engine)
{
    setObjectName(QStringLiteral("frmKTAboutForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    TKTSettings* settings = GetSettings();

    int width = kDesignWidth;
    int height = kDesignHeight;
    int logoHeight = kLogoHeight;
    pnLogo = new QLabel(this);
    pnLogo->setObjectName(QStringLiteral("pnLogo"));
    const QString picture = FEngine->ProgramDir() + QLatin1String("res/images/about.png");
    QPixmap logo;
    // A picture that exists but cannot be decoded takes the same branch as a missing one.
    if (QFileInfo::exists(picture) && logo.load(picture)) {
        // The size is in layout pixels, so a high-density picture takes no more room than its
        // logical size.
        const QSize size = logo.deviceIndependentSize().toSize();
        width = size.width();
        // Only the difference from the design logo is added: a picture 100 high gives 293 + 100 -
        // 65 = 328. Without a picture the form shrinks to 293 - 65 = 228.
        height += size.height() - kLogoHeight;
        logoHeight = size.height();
        pnLogo->setPixmap(logo);
    } else {
        height -= kLogoHeight;
        logoHeight = 0;
        pnLogo->hide();
    }
    pnLogo->setGeometry(0, 0, width, logoHeight);

    setWindowTitle(FEngine->GetLibString(QStringLiteral("TfrmKTAboutForm.Caption")));
    QStringList lines{FEngine->GetLibString(QStringLiteral("TfrmKTAboutForm.CopyRightLine1")),
                      FEngine->GetLibStringEx(QStringLiteral("TfrmKTAboutForm.CopyRightLine2"),
                                              {settings->GetSettingString(KTKey::AppVer)}),
                      settings->GetSettingString(KTKey::AppCopyright)};
    // The translator's line is left out for English and while no language is known. Its {1} is the
    // language and its {2} the translator, so the order of the arguments matters.
    const QString language = FEngine->Language();
    if (!language.isEmpty() && language != QLatin1String("English"))
        lines.append(FEngine->GetLibStringEx(QStringLiteral("TfrmKTAboutForm.CopyRightLine3"),
                                             {language, FEngine->LanguageTranslator()}));
    lbInfo = new QLabel(lines.join(QLatin1Char('\n')), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbInfo->setGeometry(18, logoHeight + 16, 337, 73);

    const int linksTop = logoHeight + 100;
    btnEULA = MakeLink(QStringLiteral("btnEULA"), tr("End User License Agreement"),
                       FEngine->GetURL(QStringLiteral("eula"), true));
    btnEULA->move(18, linksTop);
    btnPrivaryPolicy = MakeLink(QStringLiteral("btnPrivaryPolicy"), tr("Privacy Policy"),
                                FEngine->GetURL(QStringLiteral("privary"), true));
    btnPrivaryPolicy->move(18, linksTop + 24);
    // The links are hidden, not left out, so the pointers stay valid and the rest of the form
    // keeps its place.
    if (!settings->GetSettingBool(KTKey::AboutShowLink)) {
        btnEULA->hide();
        btnPrivaryPolicy->hide();
    }
    lblSupport =
        MakeLink(QStringLiteral("lblSupport"), FEngine->GetLibString(QStringLiteral("lblSupport.Caption")),
                 FEngine->GetURL(QStringLiteral("support"), true));
    // The support link and the button are measured from the bottom edge, so they follow the
    // corrected height.
    lblSupport->move(18, height - 40);

    btnOK = new QPushButton(FEngine->GetLibString(QStringLiteral("btnOk.Caption")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setGeometry(width - 18 - 90, height - 44, 90, 28);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(width, height);
}

QLabel* TfrmKTAboutForm::MakeLink(const QString& name, const QString& caption, const QString& url)
{
    // The mnemonic mark goes before escaping; the other way round, "&" would first become "&amp;"
    // and leave "amp;" in the caption.
    QString text = caption;
    text.remove(QLatin1Char('&'));
    // The "#" only makes the text a link. QLabel then emits linkActivated, and the handler opens
    // the address it captured.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), this);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty("url", url);
    // No layout sizes the label, so it takes the size of its text here; callers only move it.
    label->adjustSize();
    connect(label, &QLabel::linkActivated, this, [this, url] { FEngine->ShowPageByURL(url); });
    return label;
}

void TfrmKTAboutForm::keyPressEvent(QKeyEvent* event)
{
    // Esc is handled on release, where it closes with OK rather than Cancel.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TfrmKTAboutForm::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
